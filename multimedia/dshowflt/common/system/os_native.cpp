// The Linux side of the operating-system seam: the C library in place of Win32. Text conversion knows UTF-8;
// every other code page is taken as Latin-1.
#include "common/system/os.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace {

thread_local DWORD t_LastError = 0;

int Fail(DWORD error)
{
    t_LastError = error;
    return 0;
}

// Length of a NUL-terminated text, NUL included, for a count below zero.
template <typename Char>
int MeasureCount(const Char* text, int count)
{
    if (count >= 0) {
        return count;
    }
    int n = 0;
    while (text[n]) {
        ++n;
    }
    return n + 1;
}

}  // namespace

void* OsHeapAlloc(size_t size)
{
    return std::malloc(size ? size : 1);
}

void* OsHeapReAlloc(void* p, size_t size)
{
    return std::realloc(p, size ? size : 1);
}

void OsHeapFree(void* p)
{
    std::free(p);
}

void* OsTaskMemAlloc(size_t size)
{
    return std::malloc(size ? size : 1);
}

void OsTaskMemFree(void* p)
{
    std::free(p);
}

DWORD OsGetLastError()
{
    return t_LastError;
}

void OsSetLastError(DWORD error)
{
    t_LastError = error;
}

int OsWideToMultiByte(UINT codePage, const WCHAR* text, int count, char* out, int capacity)
{
    if (!text || count == 0 || capacity < 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    count = MeasureCount(text, count);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        unsigned code = text[i];
        if (codePage == CP_UTF8 && code >= 0xD800 && code < 0xDC00 && i + 1 < count &&
            text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        unsigned char bytes[4];
        int n = 0;
        if (codePage != CP_UTF8) {
            bytes[n++] = static_cast<unsigned char>(code < 0x100 ? code : '?');
        } else if (code < 0x80) {
            bytes[n++] = static_cast<unsigned char>(code);
        } else if (code < 0x800) {
            bytes[n++] = static_cast<unsigned char>(0xC0 | (code >> 6));
            bytes[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes[n++] = static_cast<unsigned char>(0xE0 | (code >> 12));
            bytes[n++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            bytes[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else {
            bytes[n++] = static_cast<unsigned char>(0xF0 | (code >> 18));
            bytes[n++] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            bytes[n++] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            bytes[n++] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        }
        if (capacity) {
            if (written + n > capacity) {
                return Fail(ERROR_INSUFFICIENT_BUFFER);
            }
            for (int k = 0; k < n; ++k) {
                out[written + k] = static_cast<char>(bytes[k]);
            }
        }
        written += n;
    }
    return written;
}

int OsMultiByteToWide(UINT codePage, const char* text, int count, WCHAR* out, int capacity)
{
    if (!text || count == 0 || capacity < 0) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    count = MeasureCount(text, count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int written = 0;
    for (int i = 0; i < count;) {
        unsigned code = bytes[i++];
        if (codePage == CP_UTF8 && code >= 0xC0) {
            int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : 1;
            code &= 0x3F >> extra;
            for (; extra > 0 && i < count && (bytes[i] & 0xC0) == 0x80; --extra) {
                code = (code << 6) | (bytes[i++] & 0x3F);
            }
            if (extra) {
                code = 0xFFFD;
            }
        }
        WCHAR units[2];
        int n = 0;
        if (code >= 0x10000) {
            units[n++] = static_cast<WCHAR>(0xD800 + ((code - 0x10000) >> 10));
            units[n++] = static_cast<WCHAR>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units[n++] = static_cast<WCHAR>(code);
        }
        if (capacity) {
            if (written + n > capacity) {
                return Fail(ERROR_INSUFFICIENT_BUFFER);
            }
            for (int k = 0; k < n; ++k) {
                out[written + k] = units[k];
            }
        }
        written += n;
    }
    return written;
}

DWORD OsGetTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(now.tv_sec * 1000ull + now.tv_nsec / 1000000);
}

BOOL OsQueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL OsQueryPerformanceCounter(LARGE_INTEGER* counter)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    counter->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return TRUE;
}

void OsGetLocalTime(SYSTEMTIME* time)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

DWORD OsGetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}

DWORD OsGetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

BOOL OsGetProcessHandleCount(DWORD*)
{
    return FALSE;
}

void OsSleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec pause{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000};
    nanosleep(&pause, nullptr);
}

void OsDebugOutput(const char*) {}
