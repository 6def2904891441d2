// A session of the software runtime: its scheduler, the sessions joined to it, the frame allocator and device
// handles that the application gave, and its components (encoder, pre-processing, general plug-in).
// Sessions are created and destroyed by the exported functions; every method may be called from any thread.
#pragma once

#include <mfxplugin.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/mfx/runtime/encoder.h"
#include "platform/mfx/runtime/frame_memory.h"
#include "platform/mfx/runtime/general_plugin.h"
#include "platform/mfx/runtime/scheduler.h"
#include "platform/mfx/runtime/vpp.h"

namespace mfx_runtime {

class Session {
public:
    Session(mfxIMPL impl, mfxVersion version, unsigned threads);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    mfxIMPL Impl() const { return m_Impl; }
    mfxVersion Version() const { return m_Version; }
    unsigned Threads() const { return m_Threads; }
    mfxPriority Priority() const { return m_Priority; }
    void SetPriority(mfxPriority priority) { m_Priority = priority; }

    // The scheduler that runs this session's tasks: its own, or its parent's while it is joined. A join or
    // disjoin replaces it only while no use of it is under way and no task of the session remains, so that
    // every task of the session lies in the scheduler that the next use sees. A use must not start another
    // on the same thread.
    class SchedulerUse {
    public:
        explicit SchedulerUse(Session& session);
        ~SchedulerUse();
        SchedulerUse(const SchedulerUse&) = delete;
        SchedulerUse& operator=(const SchedulerUse&) = delete;
        Scheduler* operator->() const { return m_Scheduler; }

    private:
        Session& m_Session;
        Scheduler* m_Scheduler;
    };
    SchedulerUse UseScheduler() { return SchedulerUse(*this); }

    mfxStatus Join(Session& child);
    mfxStatus Disjoin();
    // Ends the components and waits for every task. MFX_ERR_UNDEFINED_BEHAVIOR, and nothing happens, while
    // other sessions are joined to this one.
    mfxStatus Close();

    // Frames: those of the application's allocator when it gave one, else the runtime's own.
    mfxStatus SetFrameAllocator(const mfxFrameAllocator* allocator);
    mfxStatus SetBufferAllocator(const mfxBufferAllocator* allocator);
    mfxStatus AllocFrames(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response);
    mfxStatus LockFrame(mfxMemId id, mfxFrameData* data);
    mfxStatus UnlockFrame(mfxMemId id, mfxFrameData* data);
    mfxStatus GetFrameHandle(mfxMemId id, mfxHDL* handle);
    mfxStatus FreeFrames(mfxFrameAllocResponse* response);

    mfxStatus SetHandle(mfxHandleType type, mfxHDL handle);
    mfxStatus GetHandle(mfxHandleType type, mfxHDL* handle);

    // What plug-ins receive at registration; it stays valid while the session lives.
    mfxCoreInterface* CoreInterface() { return &m_CoreInterface; }

    Encoder& Encode() { return m_Encoder; }
    Vpp& VideoProcessing() { return m_Vpp; }
    GeneralPlugin& General() { return m_General; }

private:
    bool AnyComponentInitialized();
    // A copy of the application's allocator, which is called without the session's lock; false without one.
    bool ApplicationAllocator(mfxFrameAllocator& allocator);
    void BuildCoreInterface();

    const mfxIMPL m_Impl;
    const mfxVersion m_Version;
    const unsigned m_Threads;
    mfxPriority m_Priority = MFX_PRIORITY_NORMAL;

    // The uses of the scheduler under way, and whether a join or disjoin waits to replace it, which holds
    // new uses back.
    class SwapGuard;
    std::mutex m_UseMutex;
    std::condition_variable m_UsesChanged;
    unsigned m_Uses = 0;
    bool m_Swapping = false;
    std::mutex m_Mutex;  // guards what follows, up to the components
    std::shared_ptr<Scheduler> m_Scheduler;
    Session* m_Parent = nullptr;
    std::vector<Session*> m_Children;
    bool m_HasAllocator = false;
    mfxFrameAllocator m_Allocator{};
    bool m_HasBufferAllocator = false;
    mfxBufferAllocator m_BufferAllocator{};
    std::map<mfxHandleType, mfxHDL> m_Handles;

    FrameMemory m_OwnFrames;
    mfxCoreInterface m_CoreInterface{};
    Encoder m_Encoder;
    Vpp m_Vpp;
    GeneralPlugin m_General;
};

}  // namespace mfx_runtime
