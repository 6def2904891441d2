// Divides the output time line into slots of one output frame and decides, for an input frame covering a
// time interval, whether it fills the current slot, must fill it again, or is left out. Times are signed
// 64-bit counts of 100 ns. Not thread-safe: its owner serialises the calls.
#pragma once

#include <cstdint>

// {start, stop} of a frame, in 100 ns units.
struct TimePair {
    int64_t start;
    int64_t stop;
};
static_assert(sizeof(TimePair) == 16);

enum RateDecision {
    ENCODE_PICTURE = 1,
    REPEAT_PICTURE = 2,
    IGNORE_PICTURE = 3,
};

class CRateConverter {
public:
    static constexpr int64_t DEFAULT_INPUT_DURATION = 333333;

    // Sets the output rate. A rate outside 1..2000 fps turns conversion off; *pFps then receives the
    // negative rate of the slots used instead.
    void SetRate(float* pFps, int64_t inputDuration);

    // The decision for the input [*pStart, *pEnd) against slot N, whose bounds are written out.
    int Decide(const int64_t* pStart, const int64_t* pEnd, int64_t* pSlotStart, int64_t* pSlotEnd) const;

    void SetDiscontinuity(int64_t time);
    void Restart();

    int32_t m_nOutputCount = 0;
    int64_t m_tBase = 0;
    int32_t m_bEnabled = 0;
    int64_t m_tInputDuration = DEFAULT_INPUT_DURATION;
    int64_t m_tOutputDuration = 0;
};

const char* GetRateDecisionName(int decision);
