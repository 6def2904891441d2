#include "engine/params/rate_converter.h"

#include <algorithm>

#include "common/trace/trace.h"

void CRateConverter::SetRate(float* pFps, int64_t inputDuration)
{
    if (inputDuration > 0) {
        m_tInputDuration = inputDuration;
    }
    if (*pFps < 1.0f || *pFps > 2000.0f) {
        m_tOutputDuration = inputDuration > 0 ? inputDuration : DEFAULT_INPUT_DURATION;
        *pFps = static_cast<float>(-10000000.0 / static_cast<double>(m_tOutputDuration));
        m_bEnabled = 0;
        return;
    }
    m_tOutputDuration = static_cast<int64_t>(10000000.0 / static_cast<double>(*pFps));
    m_bEnabled = 1;
}

int CRateConverter::Decide(const int64_t* pStart, const int64_t* pEnd, int64_t* pSlotStart,
                           int64_t* pSlotEnd) const
{
    const int64_t start = *pStart;
    const int64_t end = *pEnd;
    const int64_t slotStart = m_tBase + m_nOutputCount * m_tOutputDuration;
    const int64_t slotEnd = slotStart + m_tOutputDuration;
    *pSlotStart = slotStart;
    *pSlotEnd = slotEnd;

    int decision;
    if (slotEnd <= end) {
        // The slot ends inside the input; an input that starts after the slot leaves it to the previous one.
        decision = start < slotEnd ? ENCODE_PICTURE : REPEAT_PICTURE;
    } else {
        const int64_t overlap = std::max<int64_t>(0, std::min(end, slotEnd) - std::max(start, slotStart));
        if (overlap == end - start) {
            decision = ENCODE_PICTURE;
        } else {
            decision = overlap < ((slotEnd - slotStart) >> 1) ? IGNORE_PICTURE : ENCODE_PICTURE;
        }
    }
    return end - start <= 0 ? IGNORE_PICTURE : decision;
}

void CRateConverter::SetDiscontinuity(int64_t time)
{
    if (m_tOutputDuration != 0) {
        const int64_t slot = time / m_tOutputDuration;
        if (slot > m_nOutputCount) {
            m_nOutputCount = static_cast<int32_t>(slot);
            m_tBase = 0;
        }
    }
    TracePrintf("\n264E_RateConverter.SetDiscontinuity: New m_nOutputCount=%d\n", m_nOutputCount);
}

void CRateConverter::Restart()
{
    m_nOutputCount = 0;
    m_tBase = 0;
}

const char* GetRateDecisionName(int decision)
{
    switch (decision) {
    case ENCODE_PICTURE: return "ENCODE_PICTURE";
    case REPEAT_PICTURE: return "REPEAT_PICTURE";
    case IGNORE_PICTURE: return "IGNORE_PICTURE";
    default: return "UNKNOWN";
    }
}
