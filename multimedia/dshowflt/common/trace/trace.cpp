#include "common/trace/trace.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/system/os.h"
#include "common/trace/logger.h"
#include "common/trace/names.h"
#include "common/trace/stopwatch.h"

DWORD g_dwTraceFlags = TRACE_GROUP_DIGITS;

namespace {

constexpr int PREFIX_SIZE = 50;
constexpr int MAX_NEWLINES = 24;
constexpr LONGLONG MS_PER_DAY = 86400000;

// Line-prefix state, shared by the module's threads: the first stamp's local time, and the stopwatch that
// measures from it.
CStopWatch g_TraceStopWatch;
SYSTEMTIME g_FirstStampTime;
std::once_flag g_FirstStamp;
std::atomic<LONGLONG> g_PreviousStampMs{-1};

bool Enabled()
{
    return (g_dwTraceFlags & TRACE_ENABLED) != 0;
}

// Appends a piece to the prefix only when all of it fits.
void AppendPiece(char* prefix, int& length, const char* piece)
{
    int n = static_cast<int>(std::strlen(piece));
    if (length + n < PREFIX_SIZE) {
        std::memcpy(prefix + length, piece, n + 1);
        length += n;
    }
}

LONGLONG GetTimeOfDayMs()
{
    SYSTEMTIME base{};
    bool first = false;
    std::call_once(g_FirstStamp, [&] {
        OsGetLocalTime(&g_FirstStampTime);
        g_TraceStopWatch.Restart();
        first = true;
    });
    base = g_FirstStampTime;
    LONGLONG elapsed = first ? 0 : g_TraceStopWatch.GetElapsedMs();
    LONGLONG ms = base.wMilliseconds + elapsed;
    LONGLONG seconds = base.wSecond + ms / 1000;
    LONGLONG minutes = base.wMinute + seconds / 60;
    LONGLONG hours = base.wHour + minutes / 60;
    if (hours > 23) {
        hours -= 24;
    }
    return ((seconds % 60) + (minutes % 60) * 60 + hours * 3600) * 1000 + ms % 1000;
}

// The process handle count, or -1.
int GetHandleCount()
{
    DWORD count = 0;
    return OsGetProcessHandleCount(&count) ? static_cast<int>(count) : -1;
}

void VTraceIfEnabled(const char* format, va_list arguments)
{
    char text[TRACE_LINE_SIZE];
    std::vsnprintf(text, sizeof(text), format, arguments);
    TraceWrite(text);
}

void TraceText(const char* text)
{
    if (Enabled() && text) {
        TraceWrite(text);
    }
}

// One dump line of at most 16 bytes: the hexadecimal columns, then the bytes as characters.
void FormatHexLine(char* out, const BYTE* bytes, int count)
{
    char* p = out;
    p += std::snprintf(p, 4, "\n ");
    for (int i = 0; i < 16; ++i) {
        p += i < count ? std::snprintf(p, 4, "%02X ", bytes[i]) : std::snprintf(p, 4, "   ");
    }
    *p++ = ' ';
    for (int i = 0; i < count; ++i) {
        *p++ = bytes[i] > 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    }
    *p = 0;
}

}  // namespace

int FormatTraceLinePrefix(char* out, int size, const char* text)
{
    const bool stamped = size > 0 && text[0] == '\n' && (g_dwTraceFlags & TRACE_TIMESTAMP);
    return FormatTraceLinePrefixAt(out, size, text, stamped ? GetTimeOfDayMs() : 0);
}

int FormatTraceLinePrefixAt(char* out, int size, const char* text, LONGLONG stampMs)
{
    if (size <= 0) {
        return 0;
    }
    if (text[0] != '\n') {
        return std::snprintf(out, size, "%s", text) >= size ? size - 1 : static_cast<int>(std::strlen(out));
    }
    char prefix[PREFIX_SIZE] = {};
    int length = 0;
    int newlines = 0;
    while (text[newlines] == '\n') {
        ++newlines;
    }
    for (int i = 0; i < newlines && i < MAX_NEWLINES; ++i) {
        AppendPiece(prefix, length, "\r\n");
    }
    const char* rest = text + newlines;
    DWORD flags = g_dwTraceFlags;
    char piece[40];
    if (flags & TRACE_TIMESTAMP) {
        const LONGLONG stamp = stampMs;
        LONGLONG previous = g_PreviousStampMs.exchange(stamp);
        if (previous != -1 && stamp > previous + 100) {
            AppendPiece(prefix, length, "\n");
        }
        LONGLONG days = stamp > MS_PER_DAY ? stamp / MS_PER_DAY : 0;
        LONGLONG inDay = stamp - days * MS_PER_DAY;
        int h = static_cast<int>(inDay / 3600000), m = static_cast<int>(inDay / 60000 % 60);
        int s = static_cast<int>(inDay / 1000 % 60), ms = static_cast<int>(inDay % 1000);
        if (days) {
            std::snprintf(piece, sizeof(piece), "+%dd %02d:%02d:%02d.%03d: ", static_cast<int>(days), h, m, s,
                          ms);
        } else {
            std::snprintf(piece, sizeof(piece), "%02d:%02d:%02d.%03d: ", h, m, s, ms);
        }
        AppendPiece(prefix, length, piece);
    }
    if (flags & TRACE_HANDLE_COUNT) {
        std::snprintf(piece, sizeof(piece), "%4d ", GetHandleCount());
        AppendPiece(prefix, length, piece);
    }
    if (flags & TRACE_THREAD_ID) {
        std::snprintf(piece, sizeof(piece), "%08x: ", static_cast<unsigned>(OsGetCurrentThreadId()));
        AppendPiece(prefix, length, piece);
    }
    int written = std::snprintf(out, size, "%s%s", prefix, rest);
    return written >= size ? size - 1 : written;
}

void TraceWrite(const char* text)
{
    char line[TRACE_LINE_SIZE];
    FormatTraceLinePrefix(line, sizeof(line), text);
    DWORD flags = g_dwTraceFlags;
    if (flags & TRACE_DEBUGGER) {
        OsDebugOutput(line);
    }
    if (flags & TRACE_TO_FILE) {
        TraceLoggerAppend(line);
    } else if (flags & TRACE_DEBUGGER) {
        OsSleep(0);
    }
}

const char* TraceVPrintf(const char* format, va_list arguments)
{
    if (!Enabled() || !format) {
        return format;
    }
    VTraceIfEnabled(format, arguments);
    return nullptr;
}

void TracePrintf(const char* format, ...)
{
    if (!Enabled() || !format) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    VTraceIfEnabled(format, arguments);
    va_end(arguments);
}

void TracePrintfAt(int line, const char* file, const char* format, ...)
{
    if (!Enabled() || !format) {
        return;
    }
    // The place is text, never part of a format.
    char text[TRACE_LINE_SIZE];
    int length = std::snprintf(text, sizeof(text), "\n %s(%d): ", file ? file : "", line);
    if (length < 0) {
        return;
    }
    if (length < TRACE_LINE_SIZE - 1) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text + length, sizeof(text) - length, format, arguments);
        va_end(arguments);
    }
    TraceWrite(text);
}

HRESULT TraceError(HRESULT hr, int line, const char* file)
{
    if (Enabled()) {
        TracePrintf("\n %s(%d): KOVA Error: %s \n", file ? file : "", line, GetHResultName(hr));
    }
    return hr;
}

void TraceErrorWithThreadId(HRESULT hr, int line, const char* file)
{
    DWORD had = g_dwTraceFlags & TRACE_THREAD_ID;
    g_dwTraceFlags |= TRACE_THREAD_ID;
    TraceError(hr, line, file);
    g_dwTraceFlags = (g_dwTraceFlags & ~TRACE_THREAD_ID) | had;
}

void TraceErrorText(const char* text, int line, const char* file)
{
    TracePrintf("\n %s(%d): Error: %s \n", file ? file : "", line, text ? text : "");
}

void TracePrintfForced(const char* format, ...)
{
    constexpr DWORD kForced = TRACE_TIMESTAMP | TRACE_THREAD_ID | TRACE_ENABLED | TRACE_DEBUGGER;
    DWORD had = g_dwTraceFlags & kForced;
    g_dwTraceFlags |= kForced;
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        VTraceIfEnabled(format, arguments);
        va_end(arguments);
    }
    g_dwTraceFlags = (g_dwTraceFlags & ~kForced) | had;
}

void TracePrintfAndFlush(const char* format, ...)
{
    if (Enabled() && format) {
        va_list arguments;
        va_start(arguments, format);
        VTraceIfEnabled(format, arguments);
        va_end(arguments);
    }
    TraceLoggerFlush();
}

void TraceHexDump(const char* title, const void* bytes, int length)
{
    if (!Enabled()) {
        return;
    }
    TraceText(title);
    const auto* p = static_cast<const BYTE*>(bytes);
    for (int offset = 0; p && offset < length; offset += 16) {
        char line[100];
        FormatHexLine(line, p + offset, length - offset < 16 ? length - offset : 16);
        TraceWrite(line);
    }
}

void TraceBytes(const char* title, const void* bytes, int length)
{
    if (!Enabled()) {
        return;
    }
    char header[1024];
    std::snprintf(header, sizeof(header), "\n%s (%d):", title ? title : "", length);
    TraceHexDump(header, bytes, length < 16 ? length : 16);
    if (length >= 17 && bytes) {
        int tail = length < 32 ? length - 16 : 16;
        TraceHexDump("", static_cast<const BYTE*>(bytes) + length - tail, tail);
    }
}

void TraceHexLine(const void* bytes, int length)
{
    if (!Enabled() || !bytes || length <= 0) {
        return;
    }
    // One line has room for 16 bytes; the rest is left out.
    char line[100];
    FormatHexLine(line, static_cast<const BYTE*>(bytes), length < 16 ? length : 16);
    TraceWrite(line);
}

void TraceHexBytes(const void* bytes, int count)
{
    if (!Enabled()) {
        return;
    }
    if (count <= 0 || !bytes) {
        TraceWrite("");
        return;
    }
    // Three characters a byte and the terminator, cut to one trace line.
    char text[TRACE_LINE_SIZE];
    const auto* p = static_cast<const BYTE*>(bytes);
    int length = 0;
    for (int i = 0; i < count && length + 3 < TRACE_LINE_SIZE; ++i) {
        length += std::snprintf(text + length, sizeof(text) - length, " %02x", p[i]);
    }
    text[length] = 0;
    TraceWrite(text);
}

void TraceTimeMs(LONGLONG time100ns)
{
    char number[32];
    std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(time100ns / 10000));
    TracePrintf(" %-8s", number);
}

void TraceToFile(const char* text)
{
    if (text) {
        TraceLoggerAppend(text);
    }
}

void ReleaseTraceLogger()
{
    TraceLoggerRelease();
}
