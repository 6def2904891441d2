// The times of the frames in flight, as both host engines stamp them. The host thread makes each input's
// {start, stop} (InputTimes) and queues it with the 90 kHz time stamp of its surface as it submits the frame
// (taking it back when the SDK refuses the frame); the delivery thread gives each finished bitstream the
// times of the picture that it holds.
//
// Pictures leave the encoder in decoding order, so a bitstream's times are found by the time stamp that the
// encoder returns with the picture. The encoder's pictures are timed in the order it took them (display
// order): where every input gives one picture, each takes the times queued with its input's time stamp;
// where the SDK stage changes the frame rate, the queue's rate logic decides the times of the pictures that
// it repeats or drops. Restart runs while no delivery thread runs.
#pragma once

#include <mfxstructures.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/params/timestamp_queue.h"

// The host's "no time".
constexpr int64_t NO_SAMPLE_TIME = -10000000;

class FrameTimes {
public:
    explicit FrameTimes(uint32_t capacity);

    // Empties the queue. fps: the encoder's rate; inputDuration: one input frame; rateLogic: the SDK stage
    // drops or repeats frames.
    void Restart(float fps, int64_t inputDuration, bool rateLogic);
    // Restart for an encoder of that frame description behind that stage; sdkStage: the core converts
    // through the SDK stage, whose rate logic counts only when it changes the frame rate.
    void RestartFor(const mfxFrameInfo& encoder, const mfxInfoVPP& stage, bool sdkStage);

    // An input's times. A time without a duration lasts one input frame; no time at all follows the
    // previous input. A negative time becomes 0.
    TimePair InputTimes(bool hasTime, int64_t time, bool hasDuration, int64_t duration);

    // Host thread: queues an input's times with its surface's time stamp before the frame is submitted, and
    // takes them back when the SDK refused the frame.
    void Push(const TimePair& times, mfxU64 stamp);
    void Withdraw(mfxU64 stamp);

    // Delivery thread: a picture that the encoder took, in the order it took them.
    void NoteEncoded(mfxU64 stamp);
    // The pictures that the core's encoder took since the last call.
    template <class Core>
    void TakeEncoded(Core& core)
    {
        core.TakeEncodedTimeStamps(&m_Taken);
        for (const mfxU64 stamp : m_Taken) {
            NoteEncoded(stamp);
        }
    }
    // The times of the bitstream that holds the picture of that time stamp. A stamp that no picture has
    // (an encoder that keeps none) takes the oldest picture's times.
    TimePair OutputFor(mfxU64 stamp);
    // The times of the next picture in display order.
    TimePair NextOutput();

    CTimestampQueue& Queue() { return m_Queue; }
    int64_t InputDuration() const { return m_InputDuration; }
    bool UsesRateLogic() const { return m_RateLogic; }

private:
    struct Picture {
        mfxU64 stamp;
        bool timed;
        TimePair times;
    };
    // The queued pair whose time stamp is that one; the pairs before it belong to frames that gave no
    // picture.
    TimePair TakeQueued(mfxU64 stamp);

    CTimestampQueue m_Queue;
    int64_t m_InputDuration = CRateConverter::DEFAULT_INPUT_DURATION;
    bool m_RateLogic = false;
    int64_t m_LastInputStop = 0;  // host thread

    // The time stamps of the queued pairs, in the same order (one input, one picture only).
    std::mutex m_StampLock;
    std::vector<mfxU64> m_QueuedStamps;

    // Delivery thread.
    std::vector<Picture> m_Pictures;  // taken by the encoder and not yet delivered, in display order
    std::vector<mfxU64> m_Taken;
    int64_t m_LastOutputStop = 0;
    bool m_AnyOutput = false;
};
