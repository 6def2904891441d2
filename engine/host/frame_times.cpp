/*
 * Matches the times of submitted inputs to the pictures that the encoder returns in another order.
 * Push extends the time queue and a parallel list of stamps, and the delivery side shortens both
 * together under the stamp lock, so entry n of one belongs to entry n of the other. Pictures noted
 * by NoteEncoded wait in display order until OutputFor asks for their stamp. With rate logic on,
 * no stamps are kept and the queue alone decides the times.
 */
#include "engine/host/frame_times.h"

#include <algorithm>

#include "engine/core/base_encoder.h"

namespace {

// Steady encoding allocates nothing here.
constexpr size_t PICTURES_IN_FLIGHT = CBaseEncoder::PICTURES_IN_FLIGHT;

}  // namespace

FrameTimes::FrameTimes(uint32_t capacity) : m_Queue(capacity)
{
    m_QueuedStamps.reserve(PICTURES_IN_FLIGHT);
    m_Pictures.reserve(PICTURES_IN_FLIGHT);
    m_Taken.reserve(PICTURES_IN_FLIGHT);
}

void FrameTimes::Restart(float fps, int64_t inputDuration, bool rateLogic)
{
    m_Queue.Reset();
    m_Queue.SetRate(&fps, inputDuration);
    m_InputDuration = inputDuration > 0 ? inputDuration : CRateConverter::DEFAULT_INPUT_DURATION;
    m_RateLogic = rateLogic;
    m_LastInputStop = 0;
    {
        std::lock_guard lock(m_StampLock);
        m_QueuedStamps.clear();
    }
    m_Pictures.clear();
    m_LastOutputStop = 0;
    m_AnyOutput = false;
}

void FrameTimes::RestartFor(const mfxFrameInfo& encoder, const mfxInfoVPP& stage, bool sdkStage)
{
    const float fps =
        encoder.FrameRateExtD ? static_cast<float>(encoder.FrameRateExtN) / encoder.FrameRateExtD : 0.0f;
    const mfxFrameInfo& in = stage.In;
    // The duration is in units of 100 ns: 25/1 gives 10000000 / 25 = 400000. A zero rate gives 0,
    // which Restart replaces with the default.
    const int64_t duration =
        in.FrameRateExtN ? static_cast<int64_t>(in.FrameRateExtD * 10000000.0f / in.FrameRateExtN) : 0;
    // Only an SDK stage that changes the frame rate gives other than one bitstream per input.
    const bool sameRate = static_cast<uint64_t>(in.FrameRateExtN) * stage.Out.FrameRateExtD ==
                          static_cast<uint64_t>(stage.Out.FrameRateExtN) * in.FrameRateExtD;
    // The rates were compared by cross products, which avoids rounding: 30/1 and 60/2 are the same
    // rate, as 30 * 2 = 60 * 1.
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
    // With an input duration of 400000, a lone time of 1000000 gives {1000000, 1400000}, and a
    // following sample without a time starts at 1400000. When hasTime is false, the duration
    // passed in is ignored too.
    t.stop = t.start + (hasTime && hasDuration && duration > 0 ? duration : m_InputDuration);
    m_LastInputStop = t.stop;
    return t;
}

void FrameTimes::Push(const TimePair& times, mfxU64 stamp)
{
    std::lock_guard lock(m_StampLock);
    const uint32_t before = m_Queue.GetCount();
    m_Queue.Push(&times);
    // The stamp is added only if the queue really grew; a stamp without a pair would shift all
    // later stamps against their times.
    if (!m_RateLogic && m_Queue.GetCount() != before) {
        m_QueuedStamps.push_back(stamp);
    }
}

void FrameTimes::Withdraw(mfxU64 stamp)
{
    std::lock_guard lock(m_StampLock);
    // With rate logic there is no stamp to compare, so the newest pair goes. Otherwise the newest
    // stamp must match, so that a frame whose pair was never queued does not cost an earlier frame
    // its times.
    if (m_RateLogic) {
        m_Queue.WithdrawNewest();
    } else if (!m_QueuedStamps.empty() && m_QueuedStamps.back() == stamp) {
        m_Queue.WithdrawNewest();
        m_QueuedStamps.pop_back();
    }
}

void FrameTimes::NoteEncoded(mfxU64 stamp)
{
    m_Pictures.push_back({stamp, false, {}});
}

TimePair FrameTimes::OutputFor(mfxU64 stamp)
{
    if (m_Pictures.empty()) {
        return NextOutput();
    }
    auto found = std::find_if(m_Pictures.begin(), m_Pictures.end(),
                              [stamp](const Picture& p) { return p.stamp == stamp; });
    if (found == m_Pictures.end()) {
        found = m_Pictures.begin();
    }
    // The pictures shown before this one are timed first, so the times rise in display order.
    for (auto it = m_Pictures.begin();; ++it) {
        // Suppose stamps 0, 3, 6 were noted and the bitstreams arrive as 0, 6, 3. The request for
        // 6 times picture 3 first, and the timed flag keeps those times for it until its own
        // bitstream comes.
        if (!it->timed) {
            it->times = m_RateLogic ? NextOutput() : TakeQueued(it->stamp);
            it->timed = true;
        }
        if (it == found) {
            break;
        }
    }
    // The times are copied out first because the erase invalidates found.
    const TimePair times = found->times;
    m_Pictures.erase(found);
    return times;
}

TimePair FrameTimes::TakeQueued(mfxU64 stamp)
{
    {
        std::lock_guard lock(m_StampLock);
        const auto match = std::find(m_QueuedStamps.begin(), m_QueuedStamps.end(), stamp);
        if (match != m_QueuedStamps.end()) {
            // With stamps 10, 20, 30 queued and 30 wanted, two pairs are popped and two stamps
            // erased, so both sequences start at 30 again. A stamp that is not found removes
            // nothing here, and the oldest pair is used.
            for (auto n = match - m_QueuedStamps.begin(); n > 0; --n) {
                int64_t cursor = 0;
                m_Queue.Pop(&cursor);
            }
            m_QueuedStamps.erase(m_QueuedStamps.begin(), match);
        }
    }
    // The lock must be released by now: NextOutput takes it again, and std::mutex is not
    // recursive.
    return NextOutput();
}

TimePair FrameTimes::NextOutput()
{
    TimePair t;
    if (m_RateLogic) {
        // Times from the rate logic are returned as they are, without the corrections below.
        m_Queue.GetNextOutputTimes(&t);
        return t;
    }
    bool queued = false;
    {
        std::lock_guard lock(m_StampLock);
        if (m_Queue.GetCount() != 0) {
            int64_t cursor = 0;
            t = m_Queue.Pop(&cursor);
            if (!m_QueuedStamps.empty()) {
                m_QueuedStamps.erase(m_QueuedStamps.begin());
            }
            queued = true;
        }
    }
    // An empty queue still yields times: one input duration, following the last output.
    if (!queued) {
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
