/*
 * Feeds hand-made media samples to CSampleRateConverter and compares the time slots it reports. A
 * test registers the recording callback with a collector as its user pointer, sets a rate, then
 * passes samples in; the converter reads their times and discontinuity flag and calls back with a
 * time pair for each output slot. The collector keeps the pairs for the checks and also supplies
 * the callback's answer, which lets a test make a call fail. The callback has to be set before the
 * first sample.
 */
#include "engine/params/sample_rate_converter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A media sample with times and a discontinuity flag, nothing more.
class TimedSample : public IMediaSample {
public:
    TimedSample(REFERENCE_TIME start, REFERENCE_TIME stop, bool hasTimes = true, bool discontinuity = false)
        : m_Start(start), m_Stop(stop), m_bTimes(hasTimes), m_bDiscontinuity(discontinuity)
    {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Samples live on the test's stack, so the count is a constant and Release destroys nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE**) override { return E_NOTIMPL; }
    long STDMETHODCALLTYPE GetSize() override { return 0; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override
    {
        // Neither output is written on this path, so the converter has to make up times itself.
        if (!m_bTimes) {
            return E_FAIL;  // no time set
        }
        *start = m_Start;
        *stop = m_Stop;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return E_NOTIMPL; }
    long STDMETHODCALLTYPE GetActualDataLength() override { return 0; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(long) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE**) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return m_bDiscontinuity ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

private:
    REFERENCE_TIME m_Start, m_Stop;
    bool m_bTimes, m_bDiscontinuity;
};

struct Slots {
    std::vector<TimePair> times;
    HRESULT answer = S_OK;
    // A plain function pointer carries no object, so the collector arrives through pUser. The
    // check is EXPECT_EQ because a fatal ASSERT returns without a value and does not compile in a
    // function that returns HRESULT.
    static HRESULT Record(IMediaSample*, int count, const TimePair* pTimes, void* pUser)
    {
        auto* self = static_cast<Slots*>(pUser);
        EXPECT_EQ(count, 1);
        self->times.push_back(*pTimes);
        return self->answer;
    }
};

}  // namespace

TEST(SampleRateConverter, EachSlotThatASampleFillsIsCalledBack)
{
    CSampleRateConverter converter(60);
    Slots slots;
    converter.SetCallback(Slots::Record, &slots);
    float fps = 50.0f;  // slots of 200,000 from input of 400,000: each input fills two
    converter.SetRate(&fps, 400000);
    for (int k = 0; k < 3; ++k) {
        TimedSample sample(1000000 + k * 400000, 1000000 + (k + 1) * 400000);
        ASSERT_EQ(converter.ProcessSample(&sample), S_OK);
    }
    ASSERT_EQ(slots.times.size(), 6u);
    // Sample k fills slots 2k and 2k + 1: k = 1 spans 1,400,000 to 1,800,000 and gives slots 2 and
    // 3, starting at 1,400,000 and 1,600,000.
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(slots.times[n].start, 1000000 + n * 200000) << n;  // the first sample set slot 0's start
        EXPECT_EQ(slots.times[n].stop, 1000000 + (n + 1) * 200000) << n;
    }
    EXPECT_EQ(converter.GetSamplesSeen(), 3u);
}

TEST(SampleRateConverter, PassThroughFailuresAndDefaults)
{
    CSampleRateConverter converter(60);
    TimedSample timed(10, 20);
    EXPECT_EQ(converter.ProcessSample(&timed), E_POINTER);  // no callback yet
    Slots slots;
    converter.SetCallback(Slots::Record, &slots);
    float fps = 0.0f;
    // Rate 0 turns conversion off. What is written back is the input's own rate, negated:
    // 10,000,000 / 400,000 = 25.
    converter.SetRate(&fps, 400000);
    EXPECT_FLOAT_EQ(fps, -25.0f);
    ASSERT_EQ(converter.ProcessSample(&timed), S_OK);
    TimedSample untimed(0, 0, false);
    ASSERT_EQ(converter.ProcessSample(&untimed), S_OK);
    ASSERT_EQ(slots.times.size(), 2u);
    EXPECT_EQ(slots.times[0].start, 10);
    EXPECT_EQ(slots.times[0].stop, 20);
    EXPECT_EQ(slots.times[1].start, 400000);  // one sample seen before it
    EXPECT_EQ(slots.times[1].stop, 800000);
    int64_t start, stop;
    // Two samples count as seen, the call refused for lack of a callback not among them, so a
    // duration of 1,000 gives 2 × 1,000 to 3 × 1,000.
    converter.GetDefaultTimes(1000, &start, &stop);
    EXPECT_EQ(start, 2000);
    EXPECT_EQ(stop, 3000);

    slots.answer = E_FAIL;
    TimedSample failing(30, 40);
    // The callback's failure code comes back unchanged from ProcessSample.
    EXPECT_EQ(converter.ProcessSample(&failing), E_FAIL);

    // A discontinuity moves the slots forward.
    CSampleRateConverter jumping(60);
    Slots jumps;
    jumping.SetCallback(Slots::Record, &jumps);
    float rate = 25.0f;
    jumping.SetRate(&rate, 400000);
    TimedSample first(0, 400000);
    ASSERT_EQ(jumping.ProcessSample(&first), S_OK);
    TimedSample later(4000000, 4400000, true, true);
    ASSERT_EQ(jumping.ProcessSample(&later), S_OK);
    // The jump puts the count at 4,000,000 / 400,000 = 10, and the slot called back for this
    // sample moves it on to 11.
    EXPECT_EQ(jumping.GetRateConverter().m_nOutputCount, 11);
    ASSERT_EQ(jumps.times.size(), 2u);
    EXPECT_EQ(jumps.times[1].start, 4000000);
}
