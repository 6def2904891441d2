// The trace facility: printf-style entry points that, when tracing is switched on, give each message a line
// prefix (time of day, process handle count, thread id) and send it to the debugger and/or to the trace file,
// which one logger per process shares among its modules. One flag word governs it all; its initial value
// leaves tracing off. Any thread may trace.
#pragma once

#include <windows.h>

#include <cstdarg>

struct IBaseFilter;
struct IFilterGraph;
struct IPin;

enum : DWORD {
    TRACE_TO_FILE = 0x01,
    TRACE_TIMESTAMP = 0x02,
    TRACE_THREAD_ID = 0x04,
    TRACE_ENABLED = 0x08,
    TRACE_GROUP_DIGITS = 0x10,
    TRACE_HANDLE_COUNT = 0x20,
    TRACE_DEBUGGER = 0x40,
};

// This module's flag word; initially TRACE_GROUP_DIGITS alone.
extern DWORD g_dwTraceFlags;

// Trace lines are cut to this size, terminating NUL included.
constexpr int TRACE_LINE_SIZE = 2048;

void TracePrintf(const char* format, ...);
// Returns the format when tracing is off or the format is null, else null.
const char* TraceVPrintf(const char* format, va_list arguments);
void TracePrintfAt(int line, const char* file, const char* format, ...);
// Returns hr unchanged, also when tracing is off.
HRESULT TraceError(HRESULT hr, int line, const char* file);
void TraceErrorWithThreadId(HRESULT hr, int line, const char* file);
void TraceErrorText(const char* text, int line, const char* file);
void TracePrintfForced(const char* format, ...);
void TracePrintfAndFlush(const char* format, ...);
void TraceHexDump(const char* title, const void* bytes, int length);
void TraceBytes(const char* title, const void* bytes, int length);
void TraceHexLine(const void* bytes, int length);
void TraceHexBytes(const void* bytes, int count);
void TraceTimeMs(LONGLONG time100ns);
// Appends text to the shared logger without prefix or flag test.
void TraceToFile(const char* text);
void ReleaseTraceLogger();

// DirectShow objects; Windows only.
void TraceGraph(const char* label, IFilterGraph* pGraph);
void TraceFilterInfo(const char* label, IBaseFilter* pFilter);
void TraceContainingGraph(const char* label, IPin* pPin);
void TracePinInfo(const char* label, IPin* pPin);

// Writes one formatted text as a line: prefix, debugger, file.
void TraceWrite(const char* text);

// The line for a text: a text that begins with "\n" gets the prefix that the flags ask for; any other is used
// unchanged. The result is cut to `size` bytes, NUL included. Returns the length written.
int FormatTraceLinePrefix(char* out, int size, const char* text);
// The same at a given time of day in milliseconds (a day may be added), which the timestamp shows; a line
// more than 100 ms after the previous line stamped is set apart by an empty line.
int FormatTraceLinePrefixAt(char* out, int size, const char* text, LONGLONG stampMs);
