// Asynchronous tasks of a general user plug-in: sync points and their time limits, dependencies between
// tasks, the plug-in's thread policy, failures, joined sessions and unregistration.

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "tests/platform/general_test_plugin.h"
#include "tests/platform/sdk_session.h"

namespace {

using Behaviour = GeneralTestPlugin::Behaviour;

// Submits one task of the plug-in on these handles.
mfxSyncPoint Submit(mfxSession session, GeneralTestPlugin& plugin, Behaviour behaviour,
                    std::vector<mfxHDL> in, std::vector<mfxHDL> out)
{
    // The behaviour goes in first because the submission that follows takes it; set later, it
    // would apply to some other task.
    plugin.SetNext(behaviour);
    mfxSyncPoint point = nullptr;
    // An empty list passes a count of 0, and its data() may then be null, which the runtime has to
    // accept.
    EXPECT_EQ(MFXVideoUSER_ProcessFrameAsync(session, in.data(), static_cast<mfxU32>(in.size()), out.data(),
                                             static_cast<mfxU32>(out.size()), &point),
              MFX_ERR_NONE);
    EXPECT_NE(point, nullptr);
    return point;
}

// The order matters: the refused registrations come before the one that succeeds, so if one of
// them left something behind, the good registration would be refused too.
TEST(TasksTest, RefusesBadRegistrationsAndCallsWithoutAPlugin)
{
    // Declared before the session so that it is destroyed after it, since closing a session still
    // calls the plug-in registered there.
    GeneralTestPlugin plugin;
    SdkSession session;
    int frame = 0;
    mfxHDL handles[] = {&frame};
    mfxSyncPoint point = nullptr;
    EXPECT_EQ(MFXVideoUSER_ProcessFrameAsync(session, handles, 1, handles, 1, &point),
              MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoUSER_Unregister(session, MFX_PLUGINTYPE_VIDEO_GENERAL), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, nullptr), MFX_ERR_NULL_PTR);
    // A copy of the callback table, so that clearing one entry leaves the plug-in's own table
    // whole for the registrations below.
    mfxPlugin incomplete = *static_cast<const mfxPlugin*>(plugin);
    incomplete.Submit = nullptr;
    EXPECT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, &incomplete), MFX_ERR_NULL_PTR);
    // An encoder needs its codec callbacks.
    EXPECT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_ENCODE, plugin), MFX_ERR_NULL_PTR);
    // Nor does the runtime take plug-ins of the kinds it has no component for.
    EXPECT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_DECODE, plugin), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_VPP, plugin), MFX_ERR_UNSUPPORTED);

    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin),
              MFX_ERR_UNDEFINED_BEHAVIOR);
    mfxPlugin registered{};
    EXPECT_EQ(MFXVideoUSER_GetPlugin(session, MFX_PLUGINTYPE_VIDEO_GENERAL, &registered), MFX_ERR_NONE);
    EXPECT_EQ(registered.pthis, static_cast<const mfxPlugin*>(plugin)->pthis);
    EXPECT_EQ(MFXVideoUSER_ProcessFrameAsync(session, handles, 1, handles, 1, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoUSER_ProcessFrameAsync(session, nullptr, 1, handles, 1, &point), MFX_ERR_NULL_PTR);

    // A plug-in that is busy gets no task.
    plugin.SetNext({.busyAtSubmit = true});
    // The busy status is a warning, but it still means that no task exists, so the sync point
    // stays null and must not be waited on.
    EXPECT_EQ(MFXVideoUSER_ProcessFrameAsync(session, handles, 1, handles, 1, &point), MFX_WRN_DEVICE_BUSY);
    EXPECT_EQ(point, nullptr);
    EXPECT_EQ(MFXVideoUSER_Unregister(session, MFX_PLUGINTYPE_VIDEO_GENERAL), MFX_ERR_NONE);
    EXPECT_TRUE(plugin.Closed());
}

TEST(TasksTest, CallsATaskUntilItIsDoneAndReportsItsResult)
{
    GeneralTestPlugin plugin;
    SdkSession session;
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    int a = 0, b = 0;
    // The plug-in is called again until its third call, so one submission gives three execute
    // events and then a single free event.
    const mfxSyncPoint working = Submit(session, plugin, {.calls = 3}, {&a}, {&b});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, working, MFX_INFINITE), MFX_ERR_NONE);
    const mfxSyncPoint failing = Submit(session, plugin, {.result = MFX_ERR_DEVICE_FAILED}, {&a}, {&b});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, failing, MFX_INFINITE), MFX_ERR_DEVICE_FAILED);

    // FreeResources learns the result before the sync point tells it.
    const auto events = plugin.Events();
    // Four events of the first task (calls 0, 1 and 2, then free) and two of the second, which
    // ends with its first call. The assertion stops the test before the indexing below could run
    // past the end.
    ASSERT_EQ(events.size(), 6u);
    for (mfxU32 call = 0; call < 3; ++call) {
        EXPECT_EQ(events[call].what, "execute");
        EXPECT_EQ(events[call].call, call);
    }
    EXPECT_EQ(events[3].what, "free");
    EXPECT_EQ(events[3].status, MFX_ERR_NONE);
    EXPECT_EQ(events[4].what, "execute");
    EXPECT_EQ(events[5].what, "free");
    EXPECT_EQ(events[5].status, MFX_ERR_DEVICE_FAILED);
}

TEST(TasksTest, SyncOperationWaitsNoLongerThanAsked)
{
    GeneralTestPlugin plugin;
    SdkSession session;
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    // The task cannot end while this is false, so it stays unfinished for as long as the checks
    // need.
    std::atomic<bool> gate{false};
    int frame = 0;
    const mfxSyncPoint point = Submit(session, plugin, {.gate = &gate}, {}, {&frame});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, point, 0), MFX_WRN_IN_EXECUTION);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, point, 20), MFX_WRN_IN_EXECUTION);
    gate = true;
    // This wait also protects the gate: it is destroyed before the session, so the task must be
    // over by the end of the test.
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_NONE);
    // A sync point that was reported stays done.
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, point, 0), MFX_ERR_NONE);
}

TEST(TasksTest, ATaskWaitsForTheTasksThatMakeWhatItUses)
{
    // With the parallel policy the plug-in itself imposes no order, so the waiting seen here can
    // come only from the shared handles.
    GeneralTestPlugin plugin(MFX_THREADPOLICY_PARALLEL);
    SdkSession session;
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    std::atomic<bool> gate{false};
    int source = 0, middle = 0, target = 0, unrelated = 0, other = 0;
    const mfxSyncPoint writer = Submit(session, plugin, {.gate = &gate}, {&source}, {&middle});
    const mfxSyncPoint reader = Submit(session, plugin, {}, {&middle}, {&target});
    // It writes source, which the gated writer still reads. It also reads unrelated, as the task
    // after it does, and two readers of one handle do not hold each other up.
    const mfxSyncPoint overwriter = Submit(session, plugin, {}, {&unrelated}, {&source});
    const mfxSyncPoint independent = Submit(session, plugin, {}, {&unrelated}, {&other});
    // Waiting for this one first shows that the scheduler does run free tasks, so the two zero
    // execution counts below mean held back and not merely late.
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, independent, MFX_INFINITE), MFX_ERR_NONE);
    // Reading what an unfinished task writes, or writing what it reads, waits.
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, reader, 0), MFX_WRN_IN_EXECUTION);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, overwriter, 0), MFX_WRN_IN_EXECUTION);
    // Tasks are numbered from 0 in the order of submission: 1 is the reader and 2 the overwriter.
    EXPECT_EQ(plugin.Executions(1), 0);
    EXPECT_EQ(plugin.Executions(2), 0);
    gate = true;
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, reader, MFX_INFINITE), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, overwriter, MFX_INFINITE), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, writer, MFX_INFINITE), MFX_ERR_NONE);
}

TEST(TasksTest, AFailedTaskAbortsThoseThatDependOnIt)
{
    GeneralTestPlugin plugin(MFX_THREADPOLICY_PARALLEL);
    SdkSession session;
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    int source = 0, middle = 0, target = 0;
    // The gate keeps the writer unfinished until the reader is queued, so the failure reaches a
    // task that is already waiting.
    std::atomic<bool> gate{false};
    const mfxSyncPoint writer =
        Submit(session, plugin, {.result = MFX_ERR_DEVICE_FAILED, .gate = &gate}, {&source}, {&middle});
    const mfxSyncPoint reader = Submit(session, plugin, {}, {&middle}, {&target});
    gate = true;
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, reader, MFX_INFINITE), MFX_ERR_ABORTED);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, writer, MFX_INFINITE), MFX_ERR_DEVICE_FAILED);
    EXPECT_EQ(plugin.Executions(1), 0);
    const auto events = plugin.Events();
    // Execute and free of the writer, then free of the reader: a task that never ran still has its
    // resources freed, with the aborted status.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].what, "free");
    EXPECT_EQ(events[2].task, 1);
    EXPECT_EQ(events[2].status, MFX_ERR_ABORTED);
}

TEST(TasksTest, WhatAFailedTaskWroteStaysUnmadeUntilWrittenAgain)
{
    GeneralTestPlugin plugin(MFX_THREADPOLICY_PARALLEL);
    SdkSession session;
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    int frame = 0, target = 0;
    const mfxSyncPoint writer = Submit(session, plugin, {.result = MFX_ERR_DEVICE_FAILED}, {}, {&frame});
    // The writer is over before the next task is submitted, so the failure must be remembered with
    // the handle and not only passed to waiting tasks.
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, writer, MFX_INFINITE), MFX_ERR_DEVICE_FAILED);
    const mfxSyncPoint late = Submit(session, plugin, {}, {&frame}, {&target});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, late, MFX_INFINITE), MFX_ERR_ABORTED);
    EXPECT_EQ(plugin.Executions(1), 0);
    // Writing needs nothing from the old content, so this task runs and clears the failure from
    // frame.
    const mfxSyncPoint rewriter = Submit(session, plugin, {}, {}, {&frame});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, rewriter, MFX_INFINITE), MFX_ERR_NONE);
    const mfxSyncPoint reader = Submit(session, plugin, {}, {&frame}, {&target});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, reader, MFX_INFINITE), MFX_ERR_NONE);
}

TEST(TasksTest, SerialTasksRunOneAfterTheOtherInOrder)
{
    GeneralTestPlugin plugin(MFX_THREADPOLICY_SERIAL);
    SdkSession session;
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    std::atomic<bool> gate{false};
    // No handle is shared between the two tasks, so only the serial policy can keep the second
    // waiting.
    int a = 0, b = 0, c = 0, d = 0;
    const mfxSyncPoint first = Submit(session, plugin, {.calls = 2, .gate = &gate}, {&a}, {&b});
    const mfxSyncPoint second = Submit(session, plugin, {.calls = 2}, {&c}, {&d});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, second, 30), MFX_WRN_IN_EXECUTION);
    gate = true;
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, second, MFX_INFINITE), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, first, MFX_INFINITE), MFX_ERR_NONE);
    std::vector<int> order;
    for (const auto& event : plugin.Events())
        order.push_back(event.task * 10 + (event.what == "free"));
    // A code is the task number times 10, plus 1 for free. So 0, 0, 1 is the whole first task and
    // 10, 10, 11 the whole second; a 10 before the 1 would show that they overlapped.
    EXPECT_EQ(order, (std::vector<int>{0, 0, 1, 10, 10, 11}));
}

TEST(TasksTest, ATaskOfAParallelPluginRunsOnSeveralThreadsWithDistinctCalls)
{
    GeneralTestPlugin plugin(MFX_THREADPOLICY_PARALLEL, 4);
    SdkSession session;
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    int a = 0, b = 0;
    const mfxSyncPoint point = Submit(session, plugin, {.calls = 40}, {&a}, {&b});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_NONE);
    std::set<mfxU32> calls;
    for (const auto& event : plugin.Events())
        if (event.what == "execute") {
            // insert reports false for a number already present, so a call number handed to two
            // threads fails here.
            EXPECT_TRUE(calls.insert(event.call).second) << "call " << event.call << " was made twice";
        }
    // Calls already under way when the task is done may add a few.
    EXPECT_GE(calls.size(), 40u);
    // Free comes last, so it has to wait for extra calls still running on other threads.
    EXPECT_EQ(plugin.Events().back().what, "free");
}

TEST(TasksTest, JoinedSessionsShareTheirTasks)
{
    GeneralTestPlugin plugin;
    SdkSession parent, child;
    ASSERT_EQ(MFXVideoUSER_Register(child, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    std::atomic<bool> gate{false};
    int a = 0, b = 0;
    mfxSyncPoint point = Submit(child, plugin, {.gate = &gate}, {&a}, {&b});
    // Sessions change their scheduler only when they have no work.
    EXPECT_EQ(MFXJoinSession(parent, child), MFX_WRN_IN_EXECUTION);
    gate = true;
    EXPECT_EQ(MFXVideoCORE_SyncOperation(child, point, MFX_INFINITE), MFX_ERR_NONE);
    ASSERT_EQ(MFXJoinSession(parent, child), MFX_ERR_NONE);

    gate = false;
    point = Submit(child, plugin, {.gate = &gate}, {&a}, {&b});
    EXPECT_EQ(MFXDisjoinSession(child), MFX_WRN_IN_EXECUTION);
    gate = true;
    // The parent can wait for a task submitted through the child, because joined sessions share
    // one scheduler.
    EXPECT_EQ(MFXVideoCORE_SyncOperation(parent, point, MFX_INFINITE), MFX_ERR_NONE);
    EXPECT_EQ(MFXDisjoinSession(child), MFX_ERR_NONE);
    point = Submit(child, plugin, {}, {&a}, {&b});
    EXPECT_EQ(MFXVideoCORE_SyncOperation(child, point, MFX_INFINITE), MFX_ERR_NONE);
}

// A submission on one thread races a disjoin on another: the task lands in the scheduler that the session
// keeps, so that unregistering waits for it.
TEST(TasksTest, ATaskSubmittedWhileTheSessionDisjoinsEndsBeforeItsPluginCloses)
{
    // Which thread wins can vary from round to round; repeating the race makes it likely that both
    // orders occur.
    constexpr int ROUNDS = 100;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        GeneralTestPlugin plugin;
        SdkSession parent, child;
        ASSERT_EQ(MFXVideoUSER_Register(child, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
        ASSERT_EQ(MFXJoinSession(parent, child), MFX_ERR_NONE);
        std::atomic<bool> gate{false}, go{false};
        int a = 0, b = 0;
        mfxSyncPoint point = nullptr;
        // The new thread writes point, which is read only after join(), so it needs no atomic.
        std::thread submitter([&] {
            while (!go)
                std::this_thread::yield();
            point = Submit(child, plugin, {.gate = &gate}, {&a}, {&b});
        });
        go = true;
        // A task that is already queued must end first.
        while (MFXDisjoinSession(child) == MFX_WRN_IN_EXECUTION)
            gate = true;
        submitter.join();
        // If the disjoin won, the gate is still closed; opening it late lets Unregister begin
        // while the task is pending, which is the wait under test.
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            gate = true;
        });
        EXPECT_EQ(MFXVideoUSER_Unregister(child, MFX_PLUGINTYPE_VIDEO_GENERAL), MFX_ERR_NONE);
        opener.join();
        // The sync point still gives its result after its plug-in is gone.
        EXPECT_EQ(MFXVideoCORE_SyncOperation(child, point, MFX_INFINITE), MFX_ERR_NONE);
        ASSERT_EQ(plugin.FreedAfterClose(), 0);
    }
}

TEST(TasksTest, UnregisteringAndClosingWaitForTheTasks)
{
    GeneralTestPlugin plugin, second;
    // Declared outside the block so that it outlives the session and its tasks.
    std::atomic<bool> gate{false};
    int a = 0, b = 0;
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate = true;
    });
    {
        SdkSession session;
        ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
        // Nobody waits on the returned sync point, so Unregister alone has to wait until opener
        // opens the gate.
        Submit(session, plugin, {.gate = &gate}, {&a}, {&b});
        EXPECT_EQ(MFXVideoUSER_Unregister(session, MFX_PLUGINTYPE_VIDEO_GENERAL), MFX_ERR_NONE);
        EXPECT_TRUE(plugin.Closed());
        ASSERT_EQ(plugin.Events().size(), 2u);
        EXPECT_EQ(plugin.Events().back().what, "free");

        // Closing the session lets a registered plug-in go too, after its last task.
        gate = false;
        ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, second), MFX_ERR_NONE);
        // The block may end with this task still running; the session's destructor must then wait
        // for its five calls before the plug-in is closed.
        Submit(session, second, {.calls = 5}, {&a}, {&b});
    }
    opener.join();
    EXPECT_TRUE(second.Closed());
    EXPECT_EQ(second.Events().back().what, "free");
}

}  // namespace
