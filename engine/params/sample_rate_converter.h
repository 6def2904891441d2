// The DirectShow engine's per-sample front-end of the rate converter: for each input sample it calls a
// callback once for every output slot that the sample fills. Called on the streaming thread only.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <memory>

#include "engine/params/rate_converter.h"

class CSampleRateConverter {
public:
    using Callback = HRESULT (*)(IMediaSample* pSample, int count, const TimePair* pTimes, void* pUser);

    explicit CSampleRateConverter(uint32_t capacity);

    void SetCallback(Callback callback, void* pUser);
    void SetRate(float* pFps, int64_t inputDuration) { m_Converter.SetRate(pFps, inputDuration); }
    HRESULT ProcessSample(IMediaSample* pSample);
    void GetDefaultTimes(int64_t duration, int64_t* pStart, int64_t* pStop) const;

    const CRateConverter& GetRateConverter() const { return m_Converter; }
    uint32_t GetSamplesSeen() const { return m_nSamplesSeen; }

private:
    void PushLocked(const TimePair& times);

    std::unique_ptr<TimePair[]> m_pRing;
    uint32_t m_nCapacity = 0;
    uint32_t m_nWrite = 0;
    uint32_t m_nRead = 0;
    uint32_t m_nCount = 0;
    bool m_bFirst = true;
    CRateConverter m_Converter;
    uint32_t m_nSamplesSeen = 0;
    Callback m_pCallback = nullptr;
    void* m_pUser = nullptr;
};
