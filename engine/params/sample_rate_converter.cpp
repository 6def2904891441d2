#include "engine/params/sample_rate_converter.h"

#include <new>

CSampleRateConverter::CSampleRateConverter(uint32_t capacity)
    : m_pRing(capacity ? new (std::nothrow) TimePair[capacity]() : nullptr)
{
    m_nCapacity = m_pRing ? capacity : 0;
}

void CSampleRateConverter::SetCallback(Callback callback, void* pUser)
{
    m_nWrite = m_nRead = m_nCount = 0;
    m_bFirst = true;
    m_Converter.Restart();
    m_nSamplesSeen = 0;
    m_pCallback = callback;
    m_pUser = pUser;
}

void CSampleRateConverter::PushLocked(const TimePair& times)
{
    // The ring only records the recent slots; nothing reads it back, so the oldest entry gives way.
    if (m_nCapacity) {
        m_pRing[m_nWrite] = times;
        m_nWrite = (m_nWrite + 1) % m_nCapacity;
        if (m_nCount < m_nCapacity) {
            ++m_nCount;
        } else {
            m_nRead = m_nWrite;
        }
    }
    m_bFirst = false;
}

HRESULT CSampleRateConverter::ProcessSample(IMediaSample* pSample)
{
    if (!pSample) {
        return E_POINTER;
    }
    REFERENCE_TIME start = 0, stop = 0;
    if (SUCCEEDED(pSample->GetTime(&start, &stop))) {
        if (m_nSamplesSeen == 0) {
            m_Converter.m_tBase = start;
        } else if (pSample->IsDiscontinuity() == S_OK) {
            m_Converter.SetDiscontinuity(start);
        }
    } else {
        start = m_nSamplesSeen * m_Converter.m_tInputDuration;
        stop = start + m_Converter.m_tInputDuration;
    }
    ++m_nSamplesSeen;
    if (!m_pCallback) {
        return E_POINTER;
    }

    if (!m_Converter.m_bEnabled) {
        const TimePair times{start, stop};
        PushLocked(times);
        const HRESULT hr = m_pCallback(pSample, 1, &times, m_pUser);
        if (FAILED(hr)) {
            return hr;
        }
        ++m_Converter.m_nOutputCount;
        return S_OK;
    }
    for (;;) {
        TimePair slot;
        if (m_Converter.Decide(&start, &stop, &slot.start, &slot.stop) == IGNORE_PICTURE) {
            return S_OK;
        }
        PushLocked(slot);
        const HRESULT hr = m_pCallback(pSample, 1, &slot, m_pUser);
        if (FAILED(hr)) {
            return hr;
        }
        ++m_Converter.m_nOutputCount;
    }
}

void CSampleRateConverter::GetDefaultTimes(int64_t duration, int64_t* pStart, int64_t* pStop) const
{
    *pStart = m_nSamplesSeen * duration;
    *pStop = *pStart + duration;
}
