// The Win32 side of the operating-system seam.
#include "common/system/os.h"

#include <objbase.h>

void* OsHeapAlloc(size_t size)
{
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void* OsHeapReAlloc(void* p, size_t size)
{
    return p ? HeapReAlloc(GetProcessHeap(), 0, p, size) : HeapAlloc(GetProcessHeap(), 0, size);
}

void OsHeapFree(void* p)
{
    if (p) {
        HeapFree(GetProcessHeap(), 0, p);
    }
}

void* OsTaskMemAlloc(size_t size)
{
    return CoTaskMemAlloc(size);
}

void OsTaskMemFree(void* p)
{
    CoTaskMemFree(p);
}

DWORD OsGetLastError()
{
    return GetLastError();
}

void OsSetLastError(DWORD error)
{
    SetLastError(error);
}

int OsWideToMultiByte(UINT codePage, const WCHAR* text, int count, char* out, int capacity)
{
    return WideCharToMultiByte(codePage, 0, text, count, out, capacity, nullptr, nullptr);
}

int OsMultiByteToWide(UINT codePage, const char* text, int count, WCHAR* out, int capacity)
{
    return MultiByteToWideChar(codePage, 0, text, count, out, capacity);
}

DWORD OsGetTickCount()
{
    return GetTickCount();
}

BOOL OsQueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    return QueryPerformanceFrequency(frequency);
}

BOOL OsQueryPerformanceCounter(LARGE_INTEGER* counter)
{
    return QueryPerformanceCounter(counter);
}

void OsGetLocalTime(SYSTEMTIME* time)
{
    GetLocalTime(time);
}

DWORD OsGetCurrentThreadId()
{
    return GetCurrentThreadId();
}

DWORD OsGetCurrentProcessId()
{
    return GetCurrentProcessId();
}

BOOL OsGetProcessHandleCount(DWORD* count)
{
    return GetProcessHandleCount(GetCurrentProcess(), count);
}

void OsSleep(DWORD milliseconds)
{
    Sleep(milliseconds);
}

void OsDebugOutput(const char* text)
{
    OutputDebugStringA(text);
}
