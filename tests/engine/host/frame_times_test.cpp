/*
 * Checks how FrameTimes turns the times of inputs into times of outputs, in units of 100 ns, and
 * how encoder statuses become results for the caller. A test restarts the object for a rate and a
 * frame duration, then pushes each input's pair of times with a tick count. Pairs come back either
 * in turn through NextOutput or by tick count through OutputFor, which serves pictures that leave
 * in decoding order.
 */
#include "engine/host/frame_times.h"

#include <gtest/gtest.h>

#include "engine/host/encode_status.h"
#include "platform/mfx/status.h"

TEST(FrameTimesTest, InputTimesWithoutDurationOrTime)
{
    FrameTimes times(20);
    times.Restart(25, 400000, false);
    // Without a duration the one given to Restart applies: 1000000 + 400000 = 1400000.
    TimePair t = times.InputTimes(true, 1000000, false, 0);
    EXPECT_EQ(t.start, 1000000);
    EXPECT_EQ(t.stop, 1400000);
    // With no time at all the frame follows the last one, starting at its stop of 1400000.
    t = times.InputTimes(false, 0, false, 0);
    EXPECT_EQ(t.start, 1400000);
    EXPECT_EQ(t.stop, 1800000);
    // A negative start is moved to 0 and the duration is kept, so the stop is 400000 and not the
    // -4600000 that the input's own times would give.
    t = times.InputTimes(true, -5000000, true, 400000);
    EXPECT_EQ(t.start, 0);
    EXPECT_EQ(t.stop, 400000);
    t = times.InputTimes(true, 2000000, true, 200000);
    EXPECT_EQ(t.stop, 2200000);
}

TEST(FrameTimesTest, EveryInputGivesOneOutputWhateverTheOutputRate)
{
    // Input at 25 frames/s, output at 50 (and the reverse): each output takes its input's times.
    for (auto [fps, duration] : {std::pair{50.0f, 400000}, {25.0f, 200000}}) {
        FrameTimes times(20);
        times.Restart(fps, duration, false);
        for (int i = 0; i < 100; ++i) {
            // Push and NextOutput alternate, so the queue never holds more than one pair. At 50
            // frames/s of output, input 1 still gives 400000 to 800000, not the 200000 that a
            // frame at that rate lasts.
            times.Push(times.InputTimes(true, i * duration, true, duration), i);
            const TimePair out = times.NextOutput();
            EXPECT_EQ(out.start, i * duration) << fps << " " << i;
            EXPECT_EQ(out.stop, (i + 1) * duration);
        }
        EXPECT_EQ(times.Queue().GetCount(), 0u);
    }
}

TEST(FrameTimesTest, OutputTimesRiseAndFollowWhenNothingIsQueued)
{
    FrameTimes times(20);
    times.Restart(25, 400000, false);
    times.Push({800000, 1200000}, 72000);
    times.Push({400000, 800000}, 36000);
    TimePair out = times.NextOutput();
    EXPECT_EQ(out.start, 800000);
    // The pair pushed second starts at 400000, before the 1200000 where the last output stopped.
    // It is moved up to 1200000 and keeps its length of 400000.
    out = times.NextOutput();
    EXPECT_EQ(out.start, 1200000);
    EXPECT_EQ(out.stop, 1600000);
    // The queue is empty now, so the times go on from the last stop by one frame duration.
    out = times.NextOutput();
    EXPECT_EQ(out.start, 1600000);
    EXPECT_EQ(out.stop, 2000000);
}

TEST(FrameTimesTest, EachPictureTakesItsOwnTimesInDecodingOrder)
{
    // Display order I0 B1 B2 P3 P4, decoding order I0 P3 B1 B2 P4, at 25 frames/s (3,600 ticks a frame).
    constexpr int64_t FRAME = 400000;
    for (const bool rateLogic : {false, true}) {
        SCOPED_TRACE(rateLogic ? "rate logic" : "one picture per input");
        FrameTimes times(20);
        times.Restart(25, FRAME, rateLogic);
        for (int i = 0; i < 5; ++i) {
            times.Push({i * FRAME, (i + 1) * FRAME}, i * 3600);
            times.NoteEncoded(i * 3600);
        }
        // The second request is for tick 10800, picture 3, and must give 1200000 while pictures 1
        // and 2 still wait; taking the pairs in turn would give 400000.
        for (const int shown : {0, 3, 1, 2, 4}) {
            const TimePair out = times.OutputFor(shown * 3600);
            EXPECT_EQ(out.start, shown * FRAME) << shown;
            EXPECT_EQ(out.stop, (shown + 1) * FRAME) << shown;
        }
    }
}

TEST(FrameTimesTest, ARefusedFrameLeavesNoTimeBehind)
{
    constexpr int64_t FRAME = 400000;
    for (const bool rateLogic : {false, true}) {
        SCOPED_TRACE(rateLogic ? "rate logic" : "one picture per input");
        FrameTimes times(20);
        times.Restart(25, FRAME, rateLogic);
        times.Push({0, FRAME}, 0);
        times.NoteEncoded(0);
        times.Push({FRAME, 2 * FRAME}, 3600);
        times.Withdraw(3600);  // the SDK did not take it
        // If the withdrawn pair stayed behind, the picture at tick 7200 could be given its 400000
        // in place of 800000.
        times.Push({2 * FRAME, 3 * FRAME}, 7200);
        times.NoteEncoded(7200);
        EXPECT_EQ(times.OutputFor(0).start, 0);
        EXPECT_EQ(times.OutputFor(7200).start, 2 * FRAME);
    }
}

TEST(EncodeStatusTest, StatusesToResults)
{
    struct Case {
        mfxStatus sts;
        uint64_t pixels;
        HRESULT hr;
        bool notify;
    };
    // An abort depends on the picture size: 1920 x 1088, about 2.1 million pixels, is a plain
    // abort, and 4096 x 2176, about 8.9 million, counts as lack of memory. A stopped encoder fails
    // without a notification.
    const Case cases[] = {
        {MFX_ERR_NONE, 0, S_OK, false},
        {MFX_ERR_MORE_DATA, 0, S_OK, false},
        {MFX_ERR_ABORTED, 1920 * 1088, E_ABORT, true},
        {MFX_ERR_ABORTED, 4096 * 2176, E_OUTOFMEMORY, true},
        {MFX_ERR_MEMORY_ALLOC, 0, E_OUTOFMEMORY, true},
        {MFX_ERR_STOPPED, 0, E_FAIL, false},
        {MFX_ERR_UNKNOWN, 0, E_FAIL, true},
    };
    for (const Case& c : cases) {
        const EncodeResult r = MapEncodeStatus(c.sts, c.pixels, false);
        EXPECT_EQ(r.hr, c.hr) << c.sts;
        EXPECT_EQ(r.notify, c.notify) << c.sts;
        // During a flush each failure softens to S_FALSE, but whether to notify stays the same.
        const EncodeResult flushing = MapEncodeStatus(c.sts, c.pixels, true);
        EXPECT_EQ(flushing.hr, c.hr == S_OK ? S_OK : S_FALSE) << c.sts;
        EXPECT_EQ(flushing.notify, c.notify);
    }
    EXPECT_EQ(MapInitStatus(MFX_ERR_MEMORY_ALLOC), E_OUTOFMEMORY);
    EXPECT_EQ(MapInitStatus(MFX_ERR_INVALID_VIDEO_PARAM), E_FAIL);
    // A warning is not an error, so initialization succeeds.
    EXPECT_EQ(MapInitStatus(MFX_WRN_PARTIAL_ACCELERATION), S_OK);
}

TEST(FrameTimesTest, RestartForTakesTheRatesOfTheEncoderAndTheStage)
{
    struct Case {
        mfxU32 inN, inD, outN, outD;
        bool sdkStage;
        bool rateLogic;
        int64_t inputDuration;   // D × 10,000,000 / N of the stage's input; without a rate the default
        int64_t outputDuration;  // 10,000,000 / fps of the encoder
    };
    // The second case has equal rates written differently: 1001 x 10,000,000 / 30000 = 333666.67
    // is cut to 333666 on both sides, and no rate logic is needed. The third repeats the first
    // without the SDK stage, which alone turns the logic off. The last has no input rate and must
    // not divide by zero.
    for (const Case& c : {Case{50, 1, 25, 1, true, true, 200000, 400000},
                          Case{30000, 1001, 60000, 2002, true, false, 333666, 333666},
                          Case{50, 1, 25, 1, false, false, 200000, 400000},
                          Case{0, 0, 25, 1, true, false, CRateConverter::DEFAULT_INPUT_DURATION, 400000}}) {
        SCOPED_TRACE(testing::Message() << c.inN << "/" << c.inD << " to " << c.outN << "/" << c.outD);
        mfxInfoVPP stage{};
        stage.In.FrameRateExtN = c.inN;
        stage.In.FrameRateExtD = c.inD;
        stage.Out.FrameRateExtN = c.outN;
        stage.Out.FrameRateExtD = c.outD;
        FrameTimes times(20);
        // stage.Out also stands in for the encoder's frame description, so both agree on the
        // output rate.
        times.RestartFor(stage.Out, stage, c.sdkStage);
        EXPECT_EQ(times.UsesRateLogic(), c.rateLogic);
        EXPECT_EQ(times.InputDuration(), c.inputDuration);
        EXPECT_EQ(times.Queue().GetRateConverter().m_tOutputDuration, c.outputDuration);
    }
}
