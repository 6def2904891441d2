// Runs the asynchronous tasks of one session, or of a parent session and the sessions joined to it, on
// threads of its own. A task starts once the tasks it depends on have ended: those that write what it reads
// or writes, and those that read what it writes. Every function may be called from any thread.
#pragma once

#include <mfxvideo.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mfx_runtime {

// What a task does, and the objects it reads and writes.
struct TaskWork {
    // Called until it answers anything but MFX_TASK_WORKING or MFX_TASK_BUSY, by up to `maxThreads` threads
    // at once, with the worker's index and the number of the call (0, 1, 2...).
    std::function<mfxStatus(mfxU32 thread, mfxU32 call)> execute;
    // Called once, when no call runs any more, with the task's result; also for a task that never ran because
    // one it depends on failed (MFX_ERR_ABORTED).
    std::function<void(mfxStatus)> finish;
    std::vector<const void*> reads, writes;  // the objects the task uses, by address
    const void* owner = nullptr;             // what the task belongs to (a session, one of its components)
    const void* component = nullptr;
    bool serial = false;  // the component's serial tasks run one after the other, in the order of submission
    mfxU32 maxThreads = 1;
};

class Scheduler {
public:
    explicit Scheduler(unsigned threads);
    ~Scheduler();  // lets every task end first
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Queues a task and returns its sync point. A task that reads what a failed task wrote ends at once with
    // MFX_ERR_ABORTED.
    mfxSyncPoint Submit(TaskWork work);

    // Waits until no task of this owner or component (null: any) remains.
    void WaitForOwner(const void* owner);
    void WaitForComponent(const void* component);
    // Waits until no task that writes this object remains; MFX_ERR_ABORTED when the last one that wrote it
    // failed, so that what it would have made is never taken for made.
    mfxStatus WaitForWriters(const void* object);

    // Forgets the failures of a component's tasks, whose objects may now be freed and their memory reused.
    void ForgetFailures(const void* component);

    size_t Pending(const void* owner);
    size_t PendingInComponent(const void* component);

private:
    struct Task;
    using Clock = std::chrono::steady_clock;

    void Work(unsigned index);
    std::shared_ptr<Task> FindRunnable(Clock::time_point now, Clock::time_point& nextRetry);
    void Complete(const std::shared_ptr<Task>& task);

    std::mutex m_Mutex;
    std::condition_variable m_WorkAvailable;
    std::condition_variable m_TaskEnded;
    std::list<std::shared_ptr<Task>> m_Tasks;  // in the order of submission
    struct FailedWrite {
        const void* object;
        const void* component;
    };
    std::vector<FailedWrite> m_FailedWrites;  // objects whose last writer failed
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};

// The state of a sync point, whichever session's scheduler ran its task. Waits at most `wait` ms
// (MFX_INFINITE: without a limit): MFX_WRN_IN_EXECUTION while the task runs, else its result.
mfxStatus WaitForSyncPoint(mfxSyncPoint point, mfxU32 wait);

}  // namespace mfx_runtime
