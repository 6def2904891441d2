/*
 * Runs tasks on a pool of threads in an order set by the objects they read and write. Submit links
 * a new task to the earlier ones it conflicts with; each thread loops in Work, where FindRunnable
 * picks a task, its execute function is called until it reports an end, and Complete releases the
 * tasks that wait for it. Failed writes are remembered, so later readers are aborted. The
 * scheduler's state is under m_Mutex, which is released around execute and finish; results go to a
 * process-wide table with its own mutex.
 */
#include "platform/mfx/runtime/scheduler.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace mfx_runtime {
namespace {

// The results of tasks, by sync point. A result stays until it has been reported, or until many newer tasks
// have ended; a sync point that was handed out and has been forgotten since reads as done.
class SyncPoints {
public:
    // Never destroyed: nothing of it may be torn down while the process ends.
    static SyncPoints& Instance()
    {
        static SyncPoints* instance = new SyncPoints;
        return *instance;
    }

    uintptr_t Add()
    {
        std::lock_guard lock(m_Mutex);
        // Ids start at 1, so a null sync point never names a task. They only grow, which lets Wait
        // tell an id that was never given out from one that has been forgotten.
        const uintptr_t id = ++m_LastId;
        m_Entries.emplace(id, Entry{});
        return id;
    }

    void End(uintptr_t id, mfxStatus result)
    {
        {
            std::lock_guard lock(m_Mutex);
            auto entry = m_Entries.find(id);
            if (entry != m_Entries.end()) {
                entry->second = {true, result};
                m_Ended.push_back(id);
            }
            // Drops the results that ended longest ago. m_Ended lists exactly the ended entries
            // still in the map, and Wait relies on that when it erases from both.
            while (m_Ended.size() > KEPT) {
                m_Entries.erase(m_Ended.front());
                m_Ended.pop_front();
            }
        }
        m_Changed.notify_all();
    }

    mfxStatus Wait(uintptr_t id, mfxU32 wait)
    {
        std::unique_lock lock(m_Mutex);
        if (id > m_LastId)
            return MFX_ERR_INVALID_HANDLE;
        auto ended = [&] {
            // A missing entry counts as ended. If two threads wait for one id, the first takes the
            // result and removes it, and the second then gets MFX_ERR_NONE.
            auto entry = m_Entries.find(id);
            return entry == m_Entries.end() || entry->second.ended;
        };
        // A wait of 0 just polls. A timeout leaves the entry in place, so the caller can wait
        // again.
        if (wait == MFX_INFINITE)
            m_Changed.wait(lock, ended);
        else if (!m_Changed.wait_for(lock, std::chrono::milliseconds(wait), ended))
            return MFX_WRN_IN_EXECUTION;
        auto entry = m_Entries.find(id);
        if (entry == m_Entries.end())
            return MFX_ERR_NONE;
        const mfxStatus result = entry->second.result;
        m_Entries.erase(entry);
        m_Ended.erase(std::find(m_Ended.begin(), m_Ended.end(), id));
        return result;
    }

private:
    static constexpr size_t KEPT = 4096;
    struct Entry {
        bool ended = false;
        mfxStatus result = MFX_ERR_NONE;
    };
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uintptr_t m_LastId = 0;
    std::unordered_map<uintptr_t, Entry> m_Entries;
    std::deque<uintptr_t> m_Ended;
};

constexpr size_t MAX_FAILURES_KEPT = 256;

bool Uses(const std::vector<const void*>& objects, const void* object)
{
    // Null never matches, so empty slots in the lists create no dependencies.
    return object && std::find(objects.begin(), objects.end(), object) != objects.end();
}

bool Shares(const std::vector<const void*>& a, const std::vector<const void*>& b)
{
    return std::any_of(a.begin(), a.end(), [&](const void* object) { return Uses(b, object); });
}

}  // namespace

// A task moves through three flags in order: finishing, when its result is fixed and no new call
// may start; finished, when one thread has claimed the finish callback; ended, when that callback
// has returned and dependants may go on.
struct Scheduler::Task {
    TaskWork work;
    uintptr_t syncPoint = 0;
    // Shared ownership keeps an earlier task's result readable after it has left m_Tasks.
    std::vector<std::shared_ptr<Task>> dependencies;
    mfxU32 running = 0;   // calls in progress
    mfxU32 nextCall = 0;  // number of the next call
    bool finishing = false;
    bool finished = false;
    bool ended = false;
    mfxStatus result = MFX_ERR_NONE;
    Clock::time_point retryAt{};
};

Scheduler::Scheduler(unsigned threads)
{
    threads = std::clamp(threads, 1u, 64u);
    m_Threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_Threads.emplace_back([this, i] { Work(i); });
}

Scheduler::~Scheduler()
{
    {
        // Threads leave only when m_Tasks is empty, so the join below waits until everything
        // submitted has ended.
        std::lock_guard lock(m_Mutex);
        m_Stopping = true;
    }
    m_WorkAvailable.notify_all();
    for (auto& thread : m_Threads)
        thread.join();
}

mfxSyncPoint Scheduler::Submit(TaskWork work)
{
    auto task = std::make_shared<Task>();
    task->work = std::move(work);
    task->syncPoint = SyncPoints::Instance().Add();
    {
        std::lock_guard lock(m_Mutex);
        if (std::any_of(m_FailedWrites.begin(), m_FailedWrites.end(),
                        [&](const FailedWrite& failed) { return Uses(task->work.reads, failed.object); })) {
            // The task is still queued, so its finish callback and sync point are served in the
            // usual way, only without execute. Only reads are checked, since a write may make the
            // object anew.
            task->finishing = true;
            task->result = MFX_ERR_ABORTED;
        }
        // Tasks conflict if either writes what the other uses; two readers do not. If A writes S
        // and B and C read it, both wait for A but may run together, and a later D that writes S
        // waits for all three.
        for (const auto& earlier : m_Tasks) {
            if (Shares(task->work.reads, earlier->work.writes) ||
                Shares(task->work.writes, earlier->work.writes) ||
                Shares(task->work.writes, earlier->work.reads))
                task->dependencies.push_back(earlier);
        }
        m_Tasks.push_back(task);
    }
    m_WorkAvailable.notify_one();
    return reinterpret_cast<mfxSyncPoint>(task->syncPoint);
}

// Needs m_Mutex held. Goes through the tasks in the order of submission, so older ones come first,
// and lowers nextRetry to the earliest time at which a busy task may be tried again.
std::shared_ptr<Scheduler::Task> Scheduler::FindRunnable(Clock::time_point now, Clock::time_point& nextRetry)
{
    std::vector<const void*> serialBusy;  // components with an earlier serial task that has not ended
    for (const auto& task : m_Tasks) {
        const bool serial = task->work.serial;
        const bool blockedBySerial = serial && std::find(serialBusy.begin(), serialBusy.end(),
                                                         task->work.component) != serialBusy.end();
        // The first serial task of a component in the list holds the place until it is removed,
        // even between its calls, so later ones cannot overtake it.
        if (serial && !blockedBySerial)
            serialBusy.push_back(task->work.component);
        if (task->finishing && !task->finished && task->running == 0)
            return task;  // aborted before it ran
        // A task can be returned to several threads at once, up to its maxThreads.
        if (task->finishing || blockedBySerial || task->running >= task->work.maxThreads)
            continue;
        bool ready = true;
        for (const auto& dependency : task->dependencies) {
            if (!dependency->ended) {
                ready = false;
                break;
            }
            if (dependency->result < MFX_ERR_NONE) {
                // What this task would use was never made.
                task->finishing = true;
                task->result = MFX_ERR_ABORTED;
                return task;
            }
        }
        if (!ready)
            continue;
        if (task->retryAt > now) {
            nextRetry = std::min(nextRetry, task->retryAt);
            continue;
        }
        return task;
    }
    return nullptr;
}

void Scheduler::Work(unsigned index)
{
    std::unique_lock lock(m_Mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point nextRetry = Clock::time_point::max();
        std::shared_ptr<Task> task = FindRunnable(now, nextRetry);
        if (!task) {
            if (m_Stopping && m_Tasks.empty())
                return;
            // Without a retry time only a notification can bring work. The mutex is held from the
            // search to the wait, so a task submitted in between is not missed.
            if (nextRetry == Clock::time_point::max())
                m_WorkAvailable.wait(lock);
            else
                m_WorkAvailable.wait_until(lock, nextRetry);
            continue;
        }
        if (!task->finishing) {
            // Counted under the lock, so parallel calls of one task get different numbers.
            const mfxU32 call = task->nextCall++;
            ++task->running;
            lock.unlock();
            const mfxStatus status = task->work.execute ? task->work.execute(index, call) : MFX_TASK_DONE;
            lock.lock();
            --task->running;
            if (status == MFX_TASK_BUSY) {
                // A short pause keeps a busy task from taking up the thread; until then others can
                // be picked.
                task->retryAt = Clock::now() + std::chrono::milliseconds(1);
            } else if (status != MFX_TASK_WORKING && !task->finishing) {
                task->finishing = true;
                task->result = status;
            }
            if (!task->finishing) {
                // Another thread may take the next call at once.
                m_WorkAvailable.notify_one();
                continue;
            }
        }
        // The last call to return does the finishing. If one thread reports the end while another
        // is still executing, running is 1 and the first goes on to other work.
        if (task->running == 0 && !task->finished) {
            // Set before unlocking, so that FindRunnable does not give the task to a second thread
            // while the callback runs.
            task->finished = true;
            lock.unlock();
            if (task->work.finish)
                task->work.finish(task->result);
            lock.lock();
            Complete(task);
        }
    }
}

// Called with m_Mutex held, once the finish callback has returned.
void Scheduler::Complete(const std::shared_ptr<Task>& task)
{
    task->ended = true;
    // Otherwise each task would keep its predecessors alive, and a chain of frames would grow
    // without end.
    task->dependencies.clear();
    for (const void* object : task->work.writes) {
        // The latest write decides: a success clears an earlier failure of the object, and a new
        // failure replaces the old entry.
        std::erase_if(m_FailedWrites, [&](const FailedWrite& failed) { return failed.object == object; });
        if (task->result < MFX_ERR_NONE && object)
            m_FailedWrites.push_back({object, task->work.component});
    }
    if (m_FailedWrites.size() > MAX_FAILURES_KEPT)
        m_FailedWrites.erase(m_FailedWrites.begin());
    // The task leaves the list before its sync point is reported. The table's mutex is taken
    // inside m_Mutex and never the other way round, so the two cannot deadlock.
    m_Tasks.remove(task);
    SyncPoints::Instance().End(task->syncPoint, task->result);
    m_TaskEnded.notify_all();
    // Several dependants may be ready now, and threads that are stopping must see that the list is
    // empty.
    m_WorkAvailable.notify_all();
}

void Scheduler::WaitForOwner(const void* owner)
{
    std::unique_lock lock(m_Mutex);
    m_TaskEnded.wait(lock, [&] {
        // A null owner matches every task, so the call then waits for the whole scheduler to be
        // idle.
        return std::none_of(m_Tasks.begin(), m_Tasks.end(),
                            [&](const auto& task) { return !owner || task->work.owner == owner; });
    });
}

void Scheduler::WaitForComponent(const void* component)
{
    std::unique_lock lock(m_Mutex);
    m_TaskEnded.wait(lock, [&] {
        return std::none_of(m_Tasks.begin(), m_Tasks.end(),
                            [&](const auto& task) { return task->work.component == component; });
    });
}

mfxStatus Scheduler::WaitForWriters(const void* object)
{
    std::unique_lock lock(m_Mutex);
    m_TaskEnded.wait(lock, [&] {
        return std::none_of(m_Tasks.begin(), m_Tasks.end(),
                            [&](const auto& task) { return Uses(task->work.writes, object); });
    });
    // Checked under the same lock as the wait, so the answer belongs to the last writer that
    // ended.
    const bool failed = std::any_of(m_FailedWrites.begin(), m_FailedWrites.end(),
                                    [&](const FailedWrite& write) { return write.object == object; });
    return failed ? MFX_ERR_ABORTED : MFX_ERR_NONE;
}

void Scheduler::ForgetFailures(const void* component)
{
    std::lock_guard lock(m_Mutex);
    std::erase_if(m_FailedWrites, [&](const FailedWrite& failed) { return failed.component == component; });
}

size_t Scheduler::Pending(const void* owner)
{
    std::lock_guard lock(m_Mutex);
    // Unlike in WaitForOwner, null is no wildcard here.
    return std::count_if(m_Tasks.begin(), m_Tasks.end(),
                         [&](const auto& task) { return task->work.owner == owner; });
}

size_t Scheduler::PendingInComponent(const void* component)
{
    std::lock_guard lock(m_Mutex);
    return std::count_if(m_Tasks.begin(), m_Tasks.end(),
                         [&](const auto& task) { return task->work.component == component; });
}

mfxStatus WaitForSyncPoint(mfxSyncPoint point, mfxU32 wait)
{
    if (!point)
        return MFX_ERR_NULL_PTR;
    // The table belongs to the process, so no session or scheduler is needed to wait for a point.
    return SyncPoints::Instance().Wait(reinterpret_cast<uintptr_t>(point), wait);
}

}  // namespace mfx_runtime
