// A general plug-in whose tasks do what a test tells them, and which records what the runtime asked of it.
// Its task operations run on the runtime's threads.
#pragma once

#include <mfxplugin.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class GeneralTestPlugin {
public:
    // What the next submitted task does.
    struct Behaviour {
        int calls = 1;                            // Execute answers MFX_TASK_WORKING until this call
        mfxStatus result = MFX_TASK_DONE;         // then this
        const std::atomic<bool>* gate = nullptr;  // while it is false, Execute answers MFX_TASK_BUSY
        bool busyAtSubmit = false;                // Submit answers MFX_WRN_DEVICE_BUSY
    };

    struct Event {
        std::string what;  // "execute", "free"
        int task;
        mfxU32 call;
        mfxStatus status;
    };

    explicit GeneralTestPlugin(mfxThreadPolicy policy = MFX_THREADPOLICY_SERIAL, mfxU32 maxThreads = 1);
    ~GeneralTestPlugin();

    operator const mfxPlugin*() const { return &m_Plugin; }

    void SetNext(Behaviour behaviour) { m_Next = behaviour; }
    std::vector<Event> Events();
    int Executions(int task);
    bool Closed() const { return m_Closed; }
    // Tasks whose resources were freed after PluginClose, which no task may outlive.
    int FreedAfterClose() const { return m_FreedAfterClose; }
    const mfxCoreInterface& Core() const { return m_Core; }

private:
    struct Task {
        int id;
        Behaviour behaviour;
        std::atomic<int> calls{0};
    };

    static mfxStatus MFX_CDECL PluginInit(mfxHDL pthis, mfxCoreInterface* core);
    static mfxStatus MFX_CDECL PluginClose(mfxHDL pthis);
    static mfxStatus MFX_CDECL GetPluginParam(mfxHDL pthis, mfxPluginParam* par);
    static mfxStatus MFX_CDECL Submit(mfxHDL pthis, const mfxHDL* in, mfxU32 inCount, const mfxHDL* out,
                                      mfxU32 outCount, mfxThreadTask* task);
    static mfxStatus MFX_CDECL Execute(mfxHDL pthis, mfxThreadTask task, mfxU32 thread, mfxU32 call);
    static mfxStatus MFX_CDECL FreeResources(mfxHDL pthis, mfxThreadTask task, mfxStatus status);

    void Record(Event event);

    mfxPlugin m_Plugin{};
    mfxPluginParam m_Param{};
    mfxCoreInterface m_Core{};
    Behaviour m_Next;
    int m_NextId = 0;
    std::atomic<bool> m_Closed{false};
    std::atomic<int> m_FreedAfterClose{0};
    std::mutex m_Mutex;
    std::vector<Event> m_Events;
};
