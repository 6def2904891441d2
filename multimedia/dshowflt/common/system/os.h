// The few operating-system services that the portable part of the library needs. On Windows they are the
// Win32 calls; the Linux build (tests and fuzzers) supplies plain stand-ins, so that the buffers, media-type
// helpers, video-format index and trace entry points link without Windows' libraries. Any thread may call
// them.
#pragma once

#include <windows.h>

#include <cstddef>

// The process heap: memory that any module of the process may free.
void* OsHeapAlloc(size_t size);
void* OsHeapReAlloc(void* p, size_t size);  // p may be null
void OsHeapFree(void* p);

// The COM task allocator, which owns media-type format blocks.
void* OsTaskMemAlloc(size_t size);
void OsTaskMemFree(void* p);

DWORD OsGetLastError();
void OsSetLastError(DWORD error);

// WideCharToMultiByte and MultiByteToWideChar without their default-character arguments.
int OsWideToMultiByte(UINT codePage, const WCHAR* text, int count, char* out, int capacity);
int OsMultiByteToWide(UINT codePage, const char* text, int count, WCHAR* out, int capacity);

DWORD OsGetTickCount();
BOOL OsQueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL OsQueryPerformanceCounter(LARGE_INTEGER* counter);
void OsGetLocalTime(SYSTEMTIME* time);
DWORD OsGetCurrentThreadId();
DWORD OsGetCurrentProcessId();
BOOL OsGetProcessHandleCount(DWORD* count);
void OsSleep(DWORD milliseconds);

// Debugger output; on Linux nothing, since no debugger listens there.
void OsDebugOutput(const char* text);
