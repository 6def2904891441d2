#include "engine/params/rate_converter.h"

#include <gtest/gtest.h>

TEST(RateConverter, RatesOutsideTheRangeTurnConversionOff)
{
    struct Case {
        float fps;
        int64_t inputDuration;
        int64_t slot;
        int32_t enabled;
        float writtenBack;
    };
    const Case cases[] = {
        {0.0f, 400000, 400000, 0, -25.0f},
        {2000.5f, 0, 333333, 0, static_cast<float>(-10000000.0 / 333333)},
        {2000.0f, 0, 5000, 1, 2000.0f},
        {25.0f, 200000, 400000, 1, 25.0f},
        {29.97f, 0, static_cast<int64_t>(10000000.0 / static_cast<double>(29.97f)), 1, 29.97f},
    };
    for (const Case& c : cases) {
        CRateConverter converter;
        float fps = c.fps;
        converter.SetRate(&fps, c.inputDuration);
        EXPECT_EQ(converter.m_tOutputDuration, c.slot) << c.fps;
        EXPECT_EQ(converter.m_bEnabled, c.enabled) << c.fps;
        EXPECT_FLOAT_EQ(fps, c.writtenBack) << c.fps;
    }
}

TEST(RateConverter, DecidesByTheShareOfTheSlot)
{
    CRateConverter converter;
    float fps = 25.0f;  // slots of 400,000
    converter.SetRate(&fps, 200000);
    converter.m_nOutputCount = 1;  // slot [400,000, 800,000)
    struct Case {
        int64_t start, end;
        int decision;
    };
    const Case cases[] = {
        {400000, 600000, ENCODE_PICTURE},   // inside the slot
        {300000, 600000, ENCODE_PICTURE},   // half of a slot inside it
        {300000, 599999, IGNORE_PICTURE},   // less than half, not inside
        {700000, 1000000, ENCODE_PICTURE},  // the slot ends within the input, however little it covers
        {500000, 900000, ENCODE_PICTURE},   // the slot ends within the input
        {800000, 900000, REPEAT_PICTURE},   // starts at the slot's end: the previous picture fills it
        {900000, 800000, IGNORE_PICTURE},   // empty interval
        {0, 1200000, ENCODE_PICTURE},
    };
    for (const Case& c : cases) {
        int64_t a = 0, b = 0;
        EXPECT_EQ(converter.Decide(&c.start, &c.end, &a, &b), c.decision) << c.start << ".." << c.end;
        EXPECT_EQ(a, 400000);
        EXPECT_EQ(b, 800000);
    }
    const int64_t start = 900000, end = 1300000;
    int64_t a, b;
    converter.m_nOutputCount = 1;
    // The slot [400,000, 800,000) ends before an input that starts after it: the previous picture repeats.
    EXPECT_EQ(converter.Decide(&start, &end, &a, &b), REPEAT_PICTURE);
}

TEST(RateConverter, DiscontinuityOnlyMovesForward)
{
    CRateConverter converter;
    float fps = 25.0f;
    converter.SetRate(&fps, 0);
    converter.m_tBase = 123;
    converter.SetDiscontinuity(1000000);
    EXPECT_EQ(converter.m_nOutputCount, 2);
    EXPECT_EQ(converter.m_tBase, 0);
    converter.m_nOutputCount = 5;
    converter.m_tBase = 77;
    converter.SetDiscontinuity(1000000);
    EXPECT_EQ(converter.m_nOutputCount, 5);
    EXPECT_EQ(converter.m_tBase, 77);
    EXPECT_STREQ(GetRateDecisionName(REPEAT_PICTURE), "REPEAT_PICTURE");
    EXPECT_STREQ(GetRateDecisionName(0), "UNKNOWN");
}
