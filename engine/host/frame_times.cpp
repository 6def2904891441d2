#include "engine/host/frame_times.h"

void FrameTimes::Restart(float fps, int64_t inputDuration, bool rateLogic)
{
    m_Queue.Reset();
    m_Queue.SetRate(&fps, inputDuration);
    m_InputDuration = inputDuration > 0 ? inputDuration : CRateConverter::DEFAULT_INPUT_DURATION;
    m_RateLogic = rateLogic;
    m_LastInputStop = 0;
    m_LastOutputStop = 0;
    m_AnyOutput = false;
}

void FrameTimes::RestartFor(const mfxFrameInfo& encoder, const mfxInfoVPP& stage, bool sdkStage)
{
    const float fps =
        encoder.FrameRateExtD ? static_cast<float>(encoder.FrameRateExtN) / encoder.FrameRateExtD : 0.0f;
    const mfxFrameInfo& in = stage.In;
    const int64_t duration =
        in.FrameRateExtN ? static_cast<int64_t>(in.FrameRateExtD * 10000000.0f / in.FrameRateExtN) : 0;
    // Only an SDK stage that changes the frame rate gives other than one bitstream per input.
    const bool sameRate = static_cast<uint64_t>(in.FrameRateExtN) * stage.Out.FrameRateExtD ==
                          static_cast<uint64_t>(stage.Out.FrameRateExtN) * in.FrameRateExtD;
    Restart(fps, duration, sdkStage && !sameRate);
}

TimePair FrameTimes::InputTimes(bool hasTime, int64_t time, bool hasDuration, int64_t duration)
{
    TimePair t;
    if (!hasTime || time == NO_SAMPLE_TIME) {
        t.start = m_LastInputStop;
    } else {
        t.start = time < 0 ? 0 : time;
    }
    t.stop = t.start + (hasTime && hasDuration && duration > 0 ? duration : m_InputDuration);
    m_LastInputStop = t.stop;
    return t;
}

TimePair FrameTimes::NextOutput()
{
    TimePair t;
    if (m_RateLogic) {
        m_Queue.GetNextOutputTimes(&t);
        return t;
    }
    if (m_Queue.GetCount() != 0) {
        int64_t cursor = 0;
        t = m_Queue.Pop(&cursor);
    } else {
        t = {m_LastOutputStop, m_LastOutputStop + m_InputDuration};
    }
    // Output times never go back, and every output lasts.
    if (m_AnyOutput && t.start < m_LastOutputStop) {
        const int64_t length = t.stop - t.start;
        t.start = m_LastOutputStop;
        t.stop = t.start + (length > 0 ? length : 1);
    }
    if (t.stop <= t.start) {
        t.stop = t.start + 1;
    }
    m_LastOutputStop = t.stop;
    m_AnyOutput = true;
    return t;
}
