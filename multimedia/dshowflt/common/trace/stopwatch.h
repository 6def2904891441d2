// Elapsed time in milliseconds on the performance counter, with the tick count where the counter cannot be
// read. A stopwatch with a label reports its lifetime through the trace when that exceeds its threshold. No
// lock: its owner serialises its use.
#pragma once

#include <windows.h>

class CStopWatch {
public:
    // Starts at once. pResult receives E_OUTOFMEMORY when the label cannot be copied (the stopwatch is then
    // not started), the last error when the counter cannot be read, S_OK otherwise.
    explicit CStopWatch(const char* label = nullptr, int thresholdMs = -1, HRESULT* pResult = nullptr);
    ~CStopWatch();
    CStopWatch(const CStopWatch&) = delete;
    CStopWatch& operator=(const CStopWatch&) = delete;

    LONGLONG GetElapsedMs() const;
    HRESULT Restart();
    HRESULT RestartWithLabel(const char* label);

    // "007ms" below a second, else "1.234s", in the stopwatch's own text buffer.
    const char* FormatMs(LONGLONG ms);
    const char* GetElapsedText();

    // Adds the time since the start to the accumulated time, which every reading includes.
    void Accumulate();
    // Makes the stopwatch read `ms` more; returns the counter delta, 0 without a frequency, -1 without a
    // counter.
    LONGLONG AddElapsed(int ms);

    // When more than the threshold has passed: traces the format and returns what TraceVPrintf returned;
    // otherwise returns the elapsed milliseconds.
    LONGLONG TraceIfSlower(int thresholdMs, const char* format, ...) const;
    void TraceElapsedIfSlower(int thresholdMs, const char* format);

private:
    HRESULT Start();
    bool OnCounter() const { return m_llFrequency != 0 && m_llStart != -1; }

    char* m_pLabel = nullptr;
    LONGLONG m_llFrequency = 0;
    LONGLONG m_llStart = -1;
    LONGLONG m_llAccumulated = 0;
    DWORD m_dwStartTick = 0;
    char m_szText[50] = {};
    int m_nThreshold;
};
