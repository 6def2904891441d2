#include "common/trace/names.h"

#include <cstdio>
#include <cstdlib>

#include "common/system/muldiv.h"
#include "common/trace/names_tables.h"
#include "common/trace/ring.h"
#include "common/trace/trace.h"

namespace {

// The DVD event codes, which not every SDK's headers carry.
constexpr LONG kEcDvdDomainChange = 0x101;
constexpr LONG kEcDvdCurrentTime = 0x10B;

bool Tracing()
{
    return (g_dwTraceFlags & TRACE_ENABLED) != 0;
}

// The texts that GetHResultName builds, one buffer for the Winsock case and one for the others.
thread_local char t_WinsockText[100];
thread_local char t_HResultText[100];

const char* FormatWinsockUnknown(int error)
{
    std::snprintf(t_WinsockText, sizeof(t_WinsockText), "Unknown Winsock error (%d=0x%08X)", error,
                  static_cast<unsigned>(error));
    return t_WinsockText;
}

}  // namespace

const CODE_NAME* FindCodeName(DWORD code, const CODE_NAME* table, int count)
{
    if (!table || count <= 0 || code < table[0].code || code > table[count - 1].code) {
        return nullptr;
    }
    // The lowest row whose code is not below the one asked for, so that of rows sharing a code the first is
    // found.
    int low = 0, high = count - 1;
    while (low < high) {
        int mid = low + (high - low) / 2;
        if (table[mid].code < code) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return table[low].code == code ? &table[low] : nullptr;
}

const char* GetWinsockErrorName(int error)
{
    int low = error & 0xFFFF;
    const CODE_NAME* row = FindCodeName(static_cast<DWORD>(low), g_WinsockNames, g_nWinsockNames);
    return row ? row->name : FormatWinsockUnknown(low);
}

const char* GetHResultName(HRESULT hr)
{
    const auto code = static_cast<DWORD>(hr);
    if (code >= 0x80072710 && code <= 0x80072EDF) {
        return GetWinsockErrorName(static_cast<int>(code & 0xFFFF));
    }
    if (code >= 0x8005F000 && code <= 0x8005FFFF) {
        std::snprintf(t_HResultText, sizeof(t_HResultText), "KOVAKIT Raster Error (%d)",
                      static_cast<int>(0x8005F000 - code));
        return t_HResultText;
    }
    const CODE_NAME* row = FindCodeName(code, g_HResultNames, g_nHResultNames);
    if (row) {
        return row->name;
    }
    std::snprintf(t_HResultText, sizeof(t_HResultText), "0x%08X", static_cast<unsigned>(code));
    return t_HResultText;
}

const char* GetHResultNameIfTracing(HRESULT hr)
{
    return Tracing() ? GetHResultName(hr) : "";
}

const char* GetEventCodeName(LONG eventCode)
{
    thread_local TextRing<char, 1, 30> ring;
    const CODE_NAME* row = FindCodeName(static_cast<DWORD>(eventCode), g_EventCodeNames, g_nEventCodeNames);
    return row ? row->name : RingPrintf(ring, "0x%08X", static_cast<unsigned>(eventCode));
}

const char* GetDvdDomainName(int domain)
{
    static const char* const kNames[] = {"DVD_DOMAIN_FirstPlay", "DVD_DOMAIN_VideoManagerMenu",
                                         "DVD_DOMAIN_VideoTitleSetMenu", "DVD_DOMAIN_Title",
                                         "DVD_DOMAIN_Stop"};
    thread_local TextRing<char, 1, 50> ring;
    return domain >= 1 && domain <= 5 ? kNames[domain - 1] : RingPrintf(ring, "Unknown domain (%d)", domain);
}

const char* GetEventText(LONG eventCode, LONG_PTR param1, LONG_PTR param2)
{
    thread_local TextRing<char, 1, 100> ring;
    switch (eventCode) {
    case EC_VIDEO_SIZE_CHANGED:
        return RingPrintf(ring, "(EC_VIDEO_SIZE_CHANGED, %d x %d)", static_cast<int>(param1 & 0xFFFF),
                          static_cast<int>((param1 >> 16) & 0xFFFF));
    case EC_VMR_RENDERDEVICE_SET: {
        char device[30];
        const char* name = param1 == 1   ? "VMR_RENDER_DEVICE_OVERLAY"
                           : param1 == 2 ? "VMR_RENDER_DEVICE_VIDMEM"
                           : param1 == 4 ? "VMR_RENDER_DEVICE_SYSMEM"
                                         : nullptr;
        if (!name) {
            std::snprintf(device, sizeof(device), "Unknown device (%d)", static_cast<int>(param1));
            name = device;
        }
        return RingPrintf(ring, "(EC_VMR_RENDERDEVICE_SET, %s)", name);
    }
    case kEcDvdDomainChange:
        return RingPrintf(ring, "(EC_DVD_DOMAIN_CHANGE, %s)", GetDvdDomainName(static_cast<int>(param1)));
    case kEcDvdCurrentTime: {
        // A binary-coded decimal time code: hours, minutes, seconds and frames, units before tens.
        auto digit = [&](int shift, int bits) {
            return static_cast<int>((param1 >> shift) & ((1 << bits) - 1));
        };
        int hours = digit(4, 4) * 10 + digit(0, 4);
        int minutes = digit(12, 4) * 10 + digit(8, 4);
        int seconds = digit(20, 4) * 10 + digit(16, 4);
        int frames = digit(28, 2) * 10 + digit(24, 4);
        int ms = KMulDiv(frames, 1000, param2 ? 30 : 25);
        LONGLONG total = ((hours * 60LL + minutes) * 60 + seconds) * 1000 + ms;
        return RingPrintf(ring, "(EC_DVD_CURRENT_TIME, %d%d:%d%d:%d%d.%03d[%s])", digit(4, 4), digit(0, 4),
                          digit(12, 4), digit(8, 4), digit(20, 4), digit(16, 4), ms, GetDurationText(total));
    }
    default:
        return RingPrintf(
            ring, "(%s, 0x%08llX[%lld], 0x%08llX[%lld])", GetEventCodeName(eventCode),
            static_cast<unsigned long long>(static_cast<ULONG_PTR>(param1)), static_cast<long long>(param1),
            static_cast<unsigned long long>(static_cast<ULONG_PTR>(param2)), static_cast<long long>(param2));
    }
}

const char* GetFilterStateName(int state)
{
    static const char* const kNames[] = {"Stopped", "Paused", "Running"};
    thread_local TextRing<char, 1, 30> ring;
    return state >= 0 && state <= 2 ? kNames[state] : RingPrintf(ring, "Unknown (%d)", state);
}

const char* GetDllReasonName(DWORD reason)
{
    static const char* const kNames[] = {"DLL_PROCESS_DETACH", "DLL_PROCESS_ATTACH", "DLL_THREAD_ATTACH",
                                         "DLL_THREAD_DETACH"};
    return reason <= 3 ? kNames[reason] : "Unknown";
}

const char* GetSocketEventText(LONG events)
{
    static const struct {
        LONG bit;
        const char* name;
    } kBits[] = {{0x01, "FD_READ"},  {0x02, "FD_WRITE"}, {0x10, "FD_CONNECT"},
                 {0x20, "FD_CLOSE"}, {0x04, "FD_OOB"},   {0x08, "FD_ACCEPT"}};
    thread_local TextRing<char, 4, 100> ring;
    char* out = ring.Next();
    int length = 0;
    out[0] = 0;
    LONG rest = events;
    for (const auto& entry : kBits) {
        if (events & entry.bit) {
            length += std::snprintf(out + length, 100 - length, "%s%s", length ? " | " : "", entry.name);
            rest &= ~entry.bit;
        }
    }
    if (rest || events == 0) {
        std::snprintf(out + length, 100 - length, "%s0x%08X", length ? " | " : "",
                      static_cast<unsigned>(rest));
    }
    return out;
}

const char* GetDurationText(LONGLONG ms)
{
    if (!Tracing()) {
        return "";
    }
    thread_local TextRing<char, 16, 50> ring;
    if (ms >= 1000 || ms <= -1000) {
        return RingPrintf(ring, "%lld.%03ds", static_cast<long long>(ms / 1000),
                          static_cast<int>(std::llabs(ms % 1000)));
    }
    return RingPrintf(ring, "%dms", static_cast<int>(ms));
}

const char* GetCountText(LONGLONG value)
{
    thread_local TextRing<char, 8, 30> ring;
    if (value == 0x7FFFFFFFFFFFFFFFLL) {
        return "MAX_INT64";
    }
    if (value >= 0x3FFFFFFFFFFFFFFFLL) {
        return "MAX_INT64/2+";
    }
    if (value >= 0x1FFFFFFFFFFFFFFFLL) {
        return "MAX_INT64/4+";
    }
    if (value == static_cast<LONGLONG>(0x8000000000000001ULL)) {
        return "MIN_INT64";
    }
    if (value <= static_cast<LONGLONG>(0xC000000000000001ULL)) {
        return "MIN_INT64/2-";
    }
    const char* sign = value < 0 ? "-" : "";
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    if (g_dwTraceFlags & TRACE_GROUP_DIGITS) {
        int ones = static_cast<int>(magnitude % 1000), thousands = static_cast<int>(magnitude / 1000 % 1000);
        int millions = static_cast<int>(magnitude / 1000000 % 1000);
        if (magnitude >= 1000000000) {
            return RingPrintf(ring, "%s%llu %03d %03d %03d", sign, magnitude / 1000000000, millions,
                              thousands, ones);
        }
        if (magnitude >= 1000000) {
            return RingPrintf(ring, "%s%llu %03d %03d", sign, magnitude / 1000000, thousands, ones);
        }
        if (magnitude >= 1000) {
            return RingPrintf(ring, "%s%d %03d", sign, static_cast<int>(magnitude / 1000), ones);
        }
        return RingPrintf(ring, "%d", static_cast<int>(value));
    }
    if (value >= 0 ? value < 10000 : value >= -10000) {
        return RingPrintf(ring, "%d bytes", static_cast<int>(value));
    }
    if (value >= 0 ? value < 1024000 : value >= -1048576) {
        return RingPrintf(ring, "%s%lluKB", sign, magnitude / 1024);
    }
    return RingPrintf(ring, "%s%llu.%03lluMB", sign, magnitude >> 20, (magnitude & 0xFFFFF) * 1000 >> 20);
}

const char* GetDoubleText(double value)
{
    thread_local TextRing<char, 4, 100> ring;
    return RingPrintf(ring, "%f", value);
}

const char* GetInt64Text(LONGLONG value)
{
    thread_local TextRing<char, 4, 100> ring;
    return RingPrintf(ring, "%lld", static_cast<long long>(value));
}

const char* GetUInt64Text(ULONGLONG value)
{
    thread_local TextRing<char, 4, 100> ring;
    return RingPrintf(ring, "%llu", static_cast<unsigned long long>(value));
}
