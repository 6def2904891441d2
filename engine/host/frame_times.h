// The times of the frames in flight, as both host engines stamp them. The host thread makes each input's
// {start, stop} (InputTimes) and queues it when the frame is submitted; the delivery thread takes the times
// of each finished bitstream (NextOutput). Where every input gives one bitstream, each output takes the
// next input's times; where the SDK stage changes the frame rate, the queue's rate logic decides.
// Restart runs while no delivery thread runs.
#pragma once

#include <mfxstructures.h>

#include <cstdint>

#include "engine/params/timestamp_queue.h"

// The host's "no time".
constexpr int64_t NO_SAMPLE_TIME = -10000000;

class FrameTimes {
public:
    explicit FrameTimes(uint32_t capacity) : m_Queue(capacity) {}

    // Empties the queue. fps: the encoder's rate; inputDuration: one input frame; rateLogic: the SDK stage
    // drops or repeats frames.
    void Restart(float fps, int64_t inputDuration, bool rateLogic);
    // Restart for an encoder of that frame description behind that stage; sdkStage: the core converts
    // through the SDK stage, whose rate logic counts only when it changes the frame rate.
    void RestartFor(const mfxFrameInfo& encoder, const mfxInfoVPP& stage, bool sdkStage);

    // An input's times. A time without a duration lasts one input frame; no time at all follows the
    // previous input. A negative time becomes 0.
    TimePair InputTimes(bool hasTime, int64_t time, bool hasDuration, int64_t duration);

    void Push(const TimePair& times) { m_Queue.Push(&times); }
    TimePair NextOutput();

    CTimestampQueue& Queue() { return m_Queue; }
    int64_t InputDuration() const { return m_InputDuration; }
    bool UsesRateLogic() const { return m_RateLogic; }

private:
    CTimestampQueue m_Queue;
    int64_t m_InputDuration = CRateConverter::DEFAULT_INPUT_DURATION;
    bool m_RateLogic = false;
    int64_t m_LastInputStop = 0;   // host thread
    int64_t m_LastOutputStop = 0;  // delivery thread
    bool m_AnyOutput = false;
};
