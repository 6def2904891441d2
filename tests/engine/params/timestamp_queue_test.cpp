/*
 * Checks how CTimestampQueue turns pushed input intervals into output intervals. Each test builds
 * a queue with a capacity; most set a rate, push time pairs and pull output times, which depend on
 * the queued inputs, the rate converter inside the queue and the previous output. The cases cover
 * equal and halved rates, disordered input, growth, zero capacity, reset, and one thread pushing
 * while another pulls.
 */
#include "engine/params/timestamp_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(TimestampQueue, EqualRatesStampEachInputsOwnTime)
{
    CTimestampQueue queue(20);
    float fps = 25.0f;
    queue.SetRate(&fps, 400000);
    for (int k = 0; k < 8; ++k) {
        const TimePair times{k * 400000LL, (k + 1) * 400000LL};
        queue.Push(&times);
    }
    for (int k = 0; k < 8; ++k) {
        TimePair out;
        queue.GetNextOutputTimes(&out);
        EXPECT_EQ(out.start, k * 400000LL) << k;
        EXPECT_EQ(out.stop, (k + 1) * 400000LL) << k;
    }
}

TEST(TimestampQueue, HalfTheOutputRateSkipsEveryOtherInput)
{
    CTimestampQueue queue(20);
    float fps = 25.0f;
    queue.SetRate(&fps, 200000);  // input at 50 fps
    for (int k = 0; k < 12; ++k) {
        const TimePair times{k * 200000LL, (k + 1) * 200000LL};
        queue.Push(&times);
    }
    for (int k = 0; k < 5; ++k) {
        TimePair out;
        queue.GetNextOutputTimes(&out);
        // An output lasts two inputs, so output k starts where input 2k does: k = 3 gives
        // 1,200,000. Five outputs use ten of the twelve inputs pushed.
        EXPECT_EQ(out.start, 2 * k * 200000LL) << k;
        EXPECT_EQ(out.stop - out.start, 400000) << k;
    }
}

TEST(TimestampQueue, OutputTimesStrictlyIncrease)
{
    CTimestampQueue queue(20);
    float fps = 30.0f;
    queue.SetRate(&fps, 333333);
    // Repeated, backward and far-ahead starts: the output order must not depend on the input
    // order.
    const int64_t starts[] = {0, 0, 0, 100, 50, 50, 2000000, 10};
    for (int64_t start : starts) {
        const TimePair times{start, start + 333333};
        queue.Push(&times);
    }
    int64_t previousStop = -1;
    // Three more outputs are pulled than inputs were pushed, so the order must also hold once the
    // queue has run dry.
    for (size_t k = 0; k < std::size(starts) + 3; ++k) {
        TimePair out;
        queue.GetNextOutputTimes(&out);
        EXPECT_GE(out.start, previousStop) << k;
        EXPECT_GT(out.stop, out.start) << k;
        previousStop = out.stop;
    }
}

TEST(TimestampQueue, AFullQueueGrowsInsteadOfOverwriting)
{
    CTimestampQueue queue(4);
    float fps = 25.0f;
    queue.SetRate(&fps, 400000);
    for (int k = 0; k < 50; ++k) {
        const TimePair times{k * 400000LL, (k + 1) * 400000LL};
        queue.Push(&times);
    }
    EXPECT_EQ(queue.GetCount(), 50u);
    // Growth during Push keeps the queued pairs and their order, unlike a call to Grow that
    // enlarges the queue.
    EXPECT_GE(queue.GetCapacity(), 50u);
    for (int k = 0; k < 50; ++k) {
        TimePair out;
        queue.GetNextOutputTimes(&out);
        ASSERT_EQ(out.start, k * 400000LL) << k;
    }
}

TEST(TimestampQueue, WithoutStorageOutputsContinueFromThePreviousOne)
{
    CTimestampQueue queue(0);
    float fps = 25.0f;
    queue.SetRate(&fps, 400000);
    const TimePair times{5, 10};
    queue.Push(&times);
    EXPECT_EQ(queue.GetCount(), 0u);
    TimePair first, second;
    queue.GetNextOutputTimes(&first);
    queue.GetNextOutputTimes(&second);
    // The pushed start of 5 was not stored, so the first output begins at 0.
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(second.start, first.stop);
    EXPECT_GT(second.stop, second.start);
}

TEST(TimestampQueue, GrowDropsWhatIsQueuedAndResetRestarts)
{
    CTimestampQueue queue(2);
    const TimePair times{1, 2};
    queue.Push(&times);
    // The capacity is 2 already, so this succeeds without touching the queued pair.
    EXPECT_TRUE(queue.Grow(2));
    EXPECT_EQ(queue.GetCount(), 1u);
    EXPECT_TRUE(queue.Grow(60));
    EXPECT_EQ(queue.GetCapacity(), 60u);
    EXPECT_EQ(queue.GetCount(), 0u);
    queue.Push(&times);
    queue.Reset();
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(queue.GetRateConverter().m_nOutputCount, 0);
}

TEST(TimestampQueue, HostAndDeliveryThreadsMayUseItTogether)
{
    CTimestampQueue queue(20);
    float fps = 25.0f;
    queue.SetRate(&fps, 400000);
    constexpr int COUNT = 20000;
    std::thread host([&] {
        for (int k = 0; k < COUNT; ++k) {
            // The LL suffix makes the product 64-bit: the last start, 19,999 × 400,000, is about 8
            // × 10^9 and would overflow an int.
            const TimePair times{k * 400000LL, (k + 1) * 400000LL};
            queue.Push(&times);
        }
    });
    int64_t previousStop = -1;
    int taken = 0;
    while (taken < COUNT) {
        // Pulling waits for two queued inputs, so an output is not made up because the host thread
        // lags behind.
        if (queue.GetCount() < 2) {
            std::this_thread::yield();
            continue;
        }
        TimePair out;
        queue.GetNextOutputTimes(&out);
        ASSERT_EQ(out.start, taken * 400000LL);
        ASSERT_GT(out.start, previousStop - 1);
        previousStop = out.stop;
        ++taken;
        // The last input stays alone in the queue, where the count can no longer reach two;
        // without this exit the loop would spin forever.
        if (taken == COUNT - 1) {
            break;
        }
    }
    host.join();
}
