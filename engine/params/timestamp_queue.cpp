#include "engine/params/timestamp_queue.h"

#include <new>

CTimestampQueue::CTimestampQueue(uint32_t capacity)
{
    GrowLocked(capacity, false);
}

void CTimestampQueue::Reset()
{
    std::lock_guard guard(m_Lock);
    m_nWrite = m_nRead = m_nCount = 0;
    m_bFirst = true;
    m_Converter.Restart();
    m_tCursor = 0;
    m_tPreviousStop = 0;
}

void CTimestampQueue::SetRate(float* pFps, int64_t inputDuration)
{
    std::lock_guard guard(m_Lock);
    m_Converter.SetRate(pFps, inputDuration);
}

bool CTimestampQueue::GrowLocked(uint32_t n, bool keep)
{
    std::unique_ptr<TimePair[]> ring(n ? new (std::nothrow) TimePair[n]() : nullptr);
    if (n && !ring) {
        if (!keep) {
            m_pRing.reset();
            m_nCapacity = m_nWrite = m_nRead = m_nCount = 0;
        }
        return false;
    }
    uint32_t count = 0;
    if (keep) {
        for (; count < m_nCount; ++count) {
            ring[count] = m_pRing[(m_nRead + count) % m_nCapacity];
        }
    }
    m_pRing = std::move(ring);
    m_nCapacity = n;
    m_nRead = 0;
    m_nCount = count;
    m_nWrite = n ? count % n : 0;
    return true;
}

void CTimestampQueue::Push(const TimePair* pTimes)
{
    std::lock_guard guard(m_Lock);
    if (m_nCount == m_nCapacity) {
        // Overwriting the oldest pair would shift every later output onto the wrong input's time.
        if (m_nCapacity == 0 || !GrowLocked(m_nCapacity * 2, true)) {
            return;
        }
    }
    m_pRing[m_nWrite] = *pTimes;
    m_nWrite = (m_nWrite + 1) % m_nCapacity;
    ++m_nCount;
    m_bFirst = false;
}

void CTimestampQueue::WithdrawNewest()
{
    std::lock_guard guard(m_Lock);
    if (m_nCount != 0) {
        m_nWrite = (m_nWrite + m_nCapacity - 1) % m_nCapacity;
        --m_nCount;
    }
}

BOOL CTimestampQueue::Grow(uint32_t n)
{
    std::lock_guard guard(m_Lock);
    if (m_nCapacity >= n) {
        return TRUE;
    }
    return GrowLocked(n, false) ? TRUE : FALSE;
}

void CTimestampQueue::ConsumeOldestLocked()
{
    m_nRead = (m_nRead + 1) % m_nCapacity;
    --m_nCount;
}

void CTimestampQueue::GetNextOutputTimes(TimePair* pOut)
{
    std::lock_guard guard(m_Lock);
    const int64_t inputDuration = m_Converter.m_tInputDuration;
    int64_t slotStart, slotEnd;
    int64_t end = m_tCursor + inputDuration;
    int decision = m_Converter.Decide(&m_tCursor, &end, &slotStart, &slotEnd);
    while (decision == IGNORE_PICTURE && m_nCount > 1) {
        ConsumeOldestLocked();
        m_tCursor = end;
        end = m_tCursor + inputDuration;
        decision = m_Converter.Decide(&m_tCursor, &end, &slotStart, &slotEnd);
    }

    // With nothing queued, the output continues where the previous one ended.
    const int64_t outputDuration = m_Converter.m_tOutputDuration;
    int64_t start = m_nCount ? m_pRing[m_nRead].start : m_tPreviousStop;
    int64_t stop = start + outputDuration;
    if (start < m_tPreviousStop) {
        start = m_tPreviousStop;
        if (stop <= m_tPreviousStop) {
            stop = m_tPreviousStop + 1;
        }
    }
    if (stop <= start) {
        stop = start + 1;
    }
    m_tPreviousStop = stop;
    if (m_nCount) {
        m_pRing[m_nRead].start = stop;  // a repeated input continues where its last output ended
    }
    *pOut = {start, stop};
    ++m_Converter.m_nOutputCount;

    if (decision != REPEAT_PICTURE && m_nCount > 1) {
        if (m_Converter.Decide(&m_tCursor, &end, &slotStart, &slotEnd) == IGNORE_PICTURE) {
            ConsumeOldestLocked();
            m_tCursor = end;
        }
    }
}

TimePair CTimestampQueue::Pop(int64_t* pTime)
{
    std::lock_guard guard(m_Lock);
    m_tCursor = *pTime;
    *pTime += m_Converter.m_tInputDuration;
    if (m_nCount == 0) {
        return {};
    }
    const TimePair oldest = m_pRing[m_nRead];
    ConsumeOldestLocked();
    return oldest;
}

uint32_t CTimestampQueue::GetCount() const
{
    std::lock_guard guard(m_Lock);
    return m_nCount;
}

uint32_t CTimestampQueue::GetCapacity() const
{
    std::lock_guard guard(m_Lock);
    return m_nCapacity;
}

CRateConverter CTimestampQueue::GetRateConverter() const
{
    std::lock_guard guard(m_Lock);
    return m_Converter;
}
