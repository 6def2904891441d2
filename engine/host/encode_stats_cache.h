// The engines' statistics block: the input's frame rate, and the frames encoded and the bit rate measured
// when the statistics were last read. Used on the engines' host threads.
#pragma once

#include <cstdint>

class EncodeStatsCache {
public:
    double GetFrameRate() const { return m_FrameRate; }
    void SetFrameRate(double fps) { m_FrameRate = fps; }
    uint32_t GetFramesEncoded() const { return m_FramesEncoded; }
    void SetFramesEncoded(uint32_t n) { m_FramesEncoded = n; }
    void ClearFramesEncoded() { m_FramesEncoded = 0; }
    uint32_t GetRealBitrate() const { return m_RealBitrate; }
    void SetRealBitrate(uint32_t bitsPerSecond) { m_RealBitrate = bitsPerSecond; }

private:
    double m_FrameRate = 0;
    uint32_t m_FramesEncoded = 0;
    uint32_t m_RealBitrate = 0;
};
