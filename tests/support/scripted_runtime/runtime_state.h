// The scripted runtime's state: the script, the record, the sessions and their tasks. One mutex guards all
// of it; it is never held while a plug-in's callback runs, since a plug-in calls back into the core.
#pragma once

#include "tests/support/scripted_runtime/scripted_runtime.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

// One asynchronous operation; its address is the sync point handed out.
struct _mfxSyncPoint {
    mfxSession session = nullptr;
    bool done = false;
    mfxStatus result = MFX_ERR_NONE;
    mfxFrameSurface1* surface = nullptr;  // locked until the task is done
    mfxBitstream* bitstream = nullptr;    // receives `bytes` when the task is done
    std::vector<mfxU8> bytes;
    mfxI64 timeStamp = 0;
    bool key = false;
};

struct PendingFrame {
    mfxFrameSurface1* surface;
    mfxI64 timeStamp;
};

struct _mfxSession {
    mfxIMPL impl = MFX_IMPL_SOFTWARE;
    mfxVersion version{};
    mfxPriority priority = MFX_PRIORITY_NORMAL;
    _mfxSession* parent = nullptr;
    std::vector<_mfxSession*> children;
    mfxFrameAllocator* allocator = nullptr;
    std::map<mfxU32, mfxHDL> handles;
    std::map<mfxU32, mfxPlugin> plugins;  // registered, by plug-in type
    std::optional<mfxPluginUID> loaded;   // by MFXVideoUSER_Load
    mfxCoreInterface core{};              // what registered plug-ins are given

    bool encoderOpen = false;
    mfxVideoParam encoderParams{};
    std::deque<PendingFrame> delayed;         // frames the encoder keeps before it gives output
    std::vector<_mfxSyncPoint*> encodeTasks;  // not yet done
    mfxU32 outputs = 0;                       // encode tasks made since Init: the next fake frame's index
    mfxU32 framesEncoded = 0;
    mfxU64 bitsEncoded = 0;
    bool nextIsKey = true;

    bool vppOpen = false;
    mfxVideoParam vppParams{};
};

struct AnswerRule {
    std::string call;
    int first, last;  // occurrences, inclusive
    mfxStatus status;
    bool perform;
};

struct PluginRule {
    mfxPluginUID uid;
    ScriptedRuntime::On on;
};

class RuntimeState {
public:
    static RuntimeState& Get();

    void Reset();

    std::mutex mutex;
    std::condition_variable tasksReleased;

    // The script.
    bool hardware = false;
    mfxIMPL hardwareImpl = MFX_IMPL_HARDWARE | MFX_IMPL_VIA_D3D9;
    mfxVersion apiVersion{};
    std::vector<PluginRule> plugins;
    std::vector<AnswerRule> rules;
    int encoderDelay = 0;
    mfxU16 encoderSurfaces = 4;
    mfxU16 vppSurfaces = 3;
    std::vector<mfxU8> keyFramePrefix;
    bool holdSurfaces = false;
    bool holdTasks = false;
    ScriptedRuntime::SurfaceInspector inspector;

    // What happened.
    std::vector<ScriptedCall> calls;
    std::map<std::string, int, std::less<>> occurrences;
    std::map<mfxSession, std::unique_ptr<_mfxSession>> sessions;
    std::vector<std::unique_ptr<_mfxSyncPoint>> tasks;  // kept, so that a late wait finds its task
    std::vector<mfxFrameSurface1*> heldLocks;           // one entry per lock held for the script

    _mfxSession* Find(mfxSession session);
    _mfxSyncPoint* NewTask(mfxSession session);
    // Raising and lowering a surface's Locked count; a lowering while surfaces are held is kept back.
    void Lock(mfxFrameSurface1* surface);
    void Unlock(mfxFrameSurface1* surface);
    void CompleteTask(_mfxSyncPoint* task);
    void AbortEncodeTasks(_mfxSession* session);
};

// One SDK call in progress: holds the state's lock, finds the script's rule for this occurrence, and
// records the call with its answer. Every path ends with `return call.Done(status);`.
class CallScope {
public:
    CallScope(const char* name, mfxSession session);
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    RuntimeState& state;
    ScriptedCall& record() { return m_Record; }
    void Param(const mfxVideoParam* par);
    // Records the input surface and shows it to the script's inspector.
    void Surface(mfxFrameSurface1* surface);

    // A Fail rule for this call (or the device-busy rule): the call answers it and does nothing else.
    std::optional<mfxStatus> Failure() const;
    // The session that the call works on, or null when the call has its answer already: a Fail rule's,
    // MFX_ERR_INVALID_HANDLE for a session that is not open, or MFX_ERR_NOT_INITIALIZED when the stage
    // that `open` names is not open. Answered() then gives that answer.
    _mfxSession* Start(bool _mfxSession::*open = nullptr);
    mfxStatus Answered() { return Done(m_Answer); }
    mfxStatus Done(mfxStatus status);

    // Lets a plug-in's callback run.
    void Unlock() { m_Lock.unlock(); }
    void Relock() { m_Lock.lock(); }
    std::unique_lock<std::mutex>& lock() { return m_Lock; }

private:
    std::unique_lock<std::mutex> m_Lock;
    ScriptedCall m_Record;
    size_t m_Index = 0;
    mfxStatus m_Answer = MFX_ERR_NONE;
    const AnswerRule* m_Rule = nullptr;
};

// The bytes of one fake frame.
std::vector<mfxU8> MakeFakeFrame(const FakeFrame& frame, std::span<const mfxU8> prefix);

// The frame information checks shared by the encoder and the pre-processing stage.
bool IsSupportedFourCC(mfxU32 fourcc);
bool HasValidGeometry(const mfxFrameInfo& info);

// A stage's copy of a caller's parameters, which keeps no pointer to the caller's extension buffers.
void KeepParams(const mfxVideoParam& from, mfxVideoParam& kept);
// Copies a stage's parameters into a caller's record, whose extension buffers stay its own.
void CopyParams(const mfxVideoParam& from, mfxVideoParam& to);
// A stage's GetVideoParam: the parameters that `params` names once the stage that `open` names is open.
mfxStatus AnswerVideoParam(const char* name, mfxSession session, mfxVideoParam* par, bool _mfxSession::*open,
                           mfxVideoParam _mfxSession::*params);
