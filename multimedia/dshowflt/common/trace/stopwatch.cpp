#include "common/trace/stopwatch.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/system/lasterror.h"
#include "common/system/os.h"
#include "common/trace/trace.h"

namespace {

char* CopyToProcessHeap(const char* text)
{
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(OsHeapAlloc(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

}  // namespace

CStopWatch::CStopWatch(const char* label, int thresholdMs, HRESULT* pResult) : m_nThreshold(thresholdMs)
{
    HRESULT hr = S_OK;
    if (label) {
        m_pLabel = CopyToProcessHeap(label);
        if (!m_pLabel) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(hr)) {
        hr = Start();
    }
    if (pResult) {
        *pResult = hr;
    }
}

CStopWatch::~CStopWatch()
{
    if (m_pLabel) {
        if (GetElapsedMs() > m_nThreshold) {
            TracePrintf(m_pLabel, GetElapsedText());
        }
        OsHeapFree(m_pLabel);
    }
}

HRESULT CStopWatch::Start()
{
    m_dwStartTick = OsGetTickCount();
    LARGE_INTEGER value;
    if (m_llFrequency == 0) {
        if (!OsQueryPerformanceFrequency(&value) || value.QuadPart == 0) {
            m_llStart = -1;
            return HResultFromLastError();
        }
        m_llFrequency = value.QuadPart;
    }
    if (!OsQueryPerformanceCounter(&value)) {
        m_llStart = -1;
        return HResultFromLastError();
    }
    m_llStart = value.QuadPart;
    return S_OK;
}

HRESULT CStopWatch::Restart()
{
    return Start();
}

HRESULT CStopWatch::RestartWithLabel(const char* label)
{
    char* copy = nullptr;
    if (label) {
        copy = CopyToProcessHeap(label);
        if (!copy) {
            return E_OUTOFMEMORY;
        }
    }
    OsHeapFree(m_pLabel);
    m_pLabel = copy;
    return Start();
}

LONGLONG CStopWatch::GetElapsedMs() const
{
    LARGE_INTEGER now;
    if (OnCounter() && OsQueryPerformanceCounter(&now)) {
        LONGLONG ticks = now.QuadPart - m_llStart + m_llAccumulated;
        LONGLONG ms = ticks / m_llFrequency * 1000 + ticks % m_llFrequency * 1000 / m_llFrequency;
        return ms > INT_MAX ? INT_MAX : ms;
    }
    DWORD ticks = OsGetTickCount() + static_cast<DWORD>(m_llAccumulated) - m_dwStartTick;
    return static_cast<LONG>(ticks);
}

const char* CStopWatch::FormatMs(LONGLONG ms)
{
    if (ms < 1000) {
        std::snprintf(m_szText, sizeof(m_szText), "%03dms", static_cast<int>(ms));
    } else {
        std::snprintf(m_szText, sizeof(m_szText), "%lld.%03ds", static_cast<long long>(ms / 1000),
                      static_cast<int>(ms % 1000));
    }
    return m_szText;
}

const char* CStopWatch::GetElapsedText()
{
    return FormatMs(GetElapsedMs());
}

void CStopWatch::Accumulate()
{
    LARGE_INTEGER now;
    if (OnCounter() && OsQueryPerformanceCounter(&now)) {
        m_llAccumulated += now.QuadPart - m_llStart;
    } else {
        m_llAccumulated += static_cast<DWORD>(OsGetTickCount() - m_dwStartTick);
    }
}

LONGLONG CStopWatch::AddElapsed(int ms)
{
    m_dwStartTick -= static_cast<DWORD>(ms);
    if (m_llStart == -1) {
        return -1;
    }
    if (m_llFrequency == 0) {
        return 0;
    }
    LONGLONG delta = static_cast<LONGLONG>(ms) * m_llFrequency / 1000;
    m_llStart -= delta;
    if (m_llStart == -1) {
        m_llStart = 0;  // -1 would mean that there is no counter
    }
    return delta;
}

LONGLONG CStopWatch::TraceIfSlower(int thresholdMs, const char* format, ...) const
{
    LONGLONG elapsed = GetElapsedMs();
    if (elapsed <= thresholdMs) {
        return elapsed;
    }
    va_list arguments;
    va_start(arguments, format);
    const char* result = TraceVPrintf(format, arguments);
    va_end(arguments);
    return reinterpret_cast<INT_PTR>(result);
}

void CStopWatch::TraceElapsedIfSlower(int thresholdMs, const char* format)
{
    if (GetElapsedMs() > thresholdMs) {
        TracePrintf(format, GetElapsedText());
    }
}
