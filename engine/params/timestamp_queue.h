// The input times of the frames in flight. The host thread pushes each input's {start, stop} as it submits
// the frame; the delivery thread takes the output times of each finished bitstream. Every frame is encoded:
// the queue only decides the times stamped on the output, skipping those of inputs that the output rate
// leaves out. Both threads may call; one internal lock (a leaf) guards the queue.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/params/rate_converter.h"

class CTimestampQueue {
public:
    explicit CTimestampQueue(uint32_t capacity);

    // Empties the queue and restarts the slots; the engines call it before SetRate.
    void Reset();
    void SetRate(float* pFps, int64_t inputDuration);

    // Queues one input's times. A full queue grows to hold them; when it cannot, the times are dropped.
    void Push(const TimePair* pTimes);

    // Takes back the pair queued last, for a frame that was not submitted after all.
    void WithdrawNewest();

    // Makes room for n pairs, dropping what is queued. FALSE when that memory cannot be had.
    BOOL Grow(uint32_t n);

    // The output times of the next delivered bitstream.
    void GetNextOutputTimes(TimePair* pOut);

    // Removes the oldest pair, taking *pTime as the input cursor and advancing it by one input frame.
    TimePair Pop(int64_t* pTime);

    uint32_t GetCount() const;
    uint32_t GetCapacity() const;
    CRateConverter GetRateConverter() const;

private:
    bool GrowLocked(uint32_t n, bool keep);
    void ConsumeOldestLocked();

    mutable std::mutex m_Lock;
    std::unique_ptr<TimePair[]> m_pRing;
    uint32_t m_nCapacity = 0;
    uint32_t m_nWrite = 0;
    uint32_t m_nRead = 0;
    uint32_t m_nCount = 0;
    bool m_bFirst = true;
    CRateConverter m_Converter;
    int64_t m_tCursor = 0;
    int64_t m_tPreviousStop = 0;
};
