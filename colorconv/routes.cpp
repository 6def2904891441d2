// The route search over the conversion route table: a direct row, or two rows through an intermediate
// format, with the resize placed in a format that the resampler can work in.
#include <algorithm>
#include <utility>

#include "colorconv/route_table.h"
#include "colorconv/routes.h"

namespace {

// The formats in which a resize step can work, in this order.
constexpr eVIDEOFORMAT g_ResizableFormats[] = {
    VIDEOFORMAT_RGB24, VIDEOFORMAT_RGB32,  VIDEOFORMAT_ARGB32, VIDEOFORMAT_RGB565, VIDEOFORMAT_RGB555,
    VIDEOFORMAT_GRAY8, VIDEOFORMAT_PAL8,   VIDEOFORMAT_GRAY4,  VIDEOFORMAT_PAL4,   VIDEOFORMAT_GRAY1,
    VIDEOFORMAT_PAL1,  VIDEOFORMAT_KGRY16, VIDEOFORMAT_KGRY12, VIDEOFORMAT_YV12,   VIDEOFORMAT_NV12,
    VIDEOFORMAT_IYU2,  VIDEOFORMAT_I420,   VIDEOFORMAT_IYUV,   VIDEOFORMAT_P010,
};

constexpr int kFormatCount = VIDEOFORMAT_UNKNOWN + 1;

// -1 without a resize; 0 to resize in `from`, 1 in `to`; E_FAIL when neither can be resized.
int GetResizeSide(BOOL resize, eVIDEOFORMAT from, eVIDEOFORMAT to)
{
    if (!resize) {
        return -1;
    }
    if (IsResizableFormat(from)) {
        return 0;
    }
    return IsResizableFormat(to) ? 1 : E_FAIL;
}

bool IsFormat(uint32_t value)
{
    return value < static_cast<uint32_t>(kFormatCount);
}

}  // namespace

BOOL IsResizableFormat(eVIDEOFORMAT format)
{
    for (eVIDEOFORMAT f : g_ResizableFormats) {
        if (f == format) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL IsSupportedSource(eVIDEOFORMAT format)
{
    for (int i = 0; i < g_nConversionCount; ++i) {
        if (g_ConversionTable[i].source == static_cast<uint32_t>(format)) {
            return TRUE;
        }
    }
    return FALSE;
}

int FindRoute(eVIDEOFORMAT source, eVIDEOFORMAT destination, BOOL resize, int* firstRow, int* secondRow,
              int* resizeSide)
{
    int row = -1;
    if (FindConversion(source, destination, &row) == 0) {
        const int side = GetResizeSide(resize, source, destination);
        if (side >= -1) {
            *firstRow = row;
            *secondRow = -1;
            *resizeSide = side;
            return 0;
        }
    }
    bool tried[kFormatCount] = {};
    if (IsFormat(source)) {
        tried[source] = true;
    }
    for (int i = 0; i < g_nConversionCount; ++i) {
        const CONVERSION_ENTRY& entry = g_ConversionTable[i];
        if (entry.source != static_cast<uint32_t>(source) || !IsFormat(entry.destination) ||
            tried[entry.destination]) {
            continue;
        }
        const auto middle = static_cast<eVIDEOFORMAT>(entry.destination);
        int second = -1;
        const int side = GetResizeSide(resize, middle, destination);
        if (FindConversion(middle, destination, &second) == 0 && side >= -1) {
            *firstRow = i;
            *secondRow = second;
            // A two-step route never resizes in the source format.
            *resizeSide = side < 0 ? -1 : side + 1;
            return 0;
        }
        tried[middle] = true;
    }
    return 1;
}

HRESULT GetReachableFormats(eVIDEOFORMAT format, eVIDEOFORMAT* formats, int* count)
{
    if (!formats || !count) {
        return E_POINTER;
    }
    if (*count < kFormatCount - 1) {
        return E_INVALIDARG;
    }
    int found = 0;
    bool listed[kFormatCount] = {};
    // Adds the one-step destinations of `from`; then keeps the partner of a high-depth grey format second.
    auto addFrom = [&](uint32_t from) {
        for (int i = 0; i < g_nConversionCount; ++i) {
            const uint32_t to = g_ConversionTable[i].destination;
            if (g_ConversionTable[i].source == from && IsFormat(to) && !listed[to] && found < *count) {
                listed[to] = true;
                formats[found++] = static_cast<eVIDEOFORMAT>(to);
            }
        }
        if (from == VIDEOFORMAT_KGRY12 || from == VIDEOFORMAT_KGRY16) {
            const eVIDEOFORMAT partner = from == VIDEOFORMAT_KGRY12 ? VIDEOFORMAT_KGRY16 : VIDEOFORMAT_KGRY12;
            for (int i = 2; i < found; ++i) {
                if (formats[i] == partner) {
                    std::swap(formats[i], formats[1]);
                    break;
                }
            }
        }
    };
    addFrom(format);
    eVIDEOFORMAT direct[kFormatCount];
    const int directCount = found;
    std::copy(formats, formats + found, direct);
    for (int i = 0; i < directCount; ++i) {
        addFrom(direct[i]);
    }
    for (int i = found; i < *count; ++i) {
        formats[i] = VIDEOFORMAT_UNKNOWN;
    }
    *count = found;
    return S_OK;
}
