/*
 * Holds the tables and arithmetic that translate picture layouts, subtypes, frame rates and
 * interlacing between DirectShow and Media Foundation. Lookups walk small constant tables, and a
 * subtype that is not in the RGB table passes through unchanged. The frame-rate search computes
 * each standard rate's frame time with the same function that serves the opposite direction, so
 * both directions round alike. Nothing here changes after its first use.
 */
#include "platform/mf/video_format_rules.h"

#include <numeric>

namespace mf_types {

namespace {

constexpr GUID FourCCSubtype(DWORD fourcc)
{
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

constexpr DWORD FourCC(char a, char b, char c, char d)
{
    // The first character lands in the lowest byte: NV12 gives 0x3231564E. The step through BYTE
    // keeps a negative char from spreading its sign into the higher bytes.
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

// Direct3D format numbers of Media Foundation's RGB subtypes, and DirectShow's GUIDs for them.
struct RgbSubtype {
    DWORD d3dFormat;
    const GUID* amSubtype;
};
const RgbSubtype RGB_SUBTYPES[] = {
    {22, &MEDIASUBTYPE_RGB32},   // D3DFMT_X8R8G8B8
    {21, &MEDIASUBTYPE_ARGB32},  // D3DFMT_A8R8G8B8
    {20, &MEDIASUBTYPE_RGB24},   // D3DFMT_R8G8B8
};

struct LayoutRow {
    GUID subtype;
    VideoLayout layout;
};

const LayoutRow* Layouts()
{
    // The GUID_NULL row ends the walk in FindVideoLayout and has to stay last. The rows are
    // static, so pointers to their layouts stay valid after the call.
    static const LayoutRow rows[] = {
        {FourCCSubtype(FourCC('N', 'V', '1', '2')), {12, 1, false, true}},
        {FourCCSubtype(FourCC('Y', 'V', '1', '2')), {12, 1, false, true}},
        {FourCCSubtype(FourCC('I', '4', '2', '0')), {12, 1, false, true}},
        {FourCCSubtype(FourCC('I', 'Y', 'U', 'V')), {12, 1, false, true}},
        {FourCCSubtype(FourCC('Y', 'U', 'Y', '2')), {16, 2, false, false}},
        {FourCCSubtype(FourCC('U', 'Y', 'V', 'Y')), {16, 2, false, false}},
        {MEDIASUBTYPE_RGB32, {32, 4, true, false}},
        {MEDIASUBTYPE_ARGB32, {32, 4, true, false}},
        {MEDIASUBTYPE_RGB24, {24, 3, true, false}},
        {GUID_NULL, {}},
    };
    return rows;
}

// Rates that a frame time of whole 100 ns units cannot state exactly.
struct Rate {
    UINT32 numerator, denominator;
};
// The first match wins, which is sound because no two frame times come within the search's
// tolerance: the closest, for 120 and 120000/1001, are 83333 and 83417.
constexpr Rate STANDARD_RATES[] = {
    {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001}, {30, 1}, {48000, 1001}, {48, 1},
    {50, 1},       {60000, 1001}, {60, 1}, {15, 1},       {12, 1}, {120, 1},      {120000, 1001},
    {100, 1},      {240, 1},      {10, 1}, {15000, 1001}, {8, 1},
};

}  // namespace

const VideoLayout* FindVideoLayout(REFGUID amSubtype)
{
    for (const LayoutRow* row = Layouts(); row->subtype != GUID_NULL; ++row) {
        if (row->subtype == amSubtype)
            return &row->layout;
    }
    return nullptr;
}

DWORD GetImageSize(const VideoLayout& layout, LONG width, LONG height)
{
    // Computed in 64 bits; the width must not be negative.
    const ULONGLONG row = static_cast<ULONGLONG>(width) * static_cast<ULONGLONG>(layout.bytesPerPixel);
    const ULONGLONG size = row * static_cast<ULONGLONG>(height < 0 ? -static_cast<LONGLONG>(height) : height);
    // The two quarter planes add half of the first: 1920×1080 in NV12 is 2,073,600 × 3 / 2 =
    // 3,110,400 bytes. A total beyond 32 bits is reported as 0.
    const ULONGLONG total = layout.planar420 ? size * 3 / 2 : size;
    return total > MAXDWORD ? 0 : static_cast<DWORD>(total);
}

GUID ToAMSubtype(REFGUID mfSubtype)
{
    // Data1 is compared with the Direct3D numbers only when the rest of the GUID has the common
    // pattern, since an unrelated GUID could begin with 22 as well.
    if (IsFourCCSubtype(mfSubtype)) {
        for (const RgbSubtype& rgb : RGB_SUBTYPES) {
            if (mfSubtype.Data1 == rgb.d3dFormat)
                return *rgb.amSubtype;
        }
    }
    return mfSubtype;
}

GUID ToMFSubtype(REFGUID amSubtype)
{
    for (const RgbSubtype& rgb : RGB_SUBTYPES) {
        if (amSubtype == *rgb.amSubtype)
            return FourCCSubtype(rgb.d3dFormat);
    }
    return amSubtype;
}

bool IsFourCCSubtype(REFGUID subtype)
{
    // The GUID is rebuilt from its own Data1, so only the remaining fields decide. The RGB
    // subtypes with their small format numbers therefore pass too.
    const GUID base = FourCCSubtype(subtype.Data1);
    return subtype == base;
}

LONGLONG FrameRateToAvgTimePerFrame(UINT32 numerator, UINT32 denominator)
{
    if (numerator == 0)
        return 0;
    // Half the numerator is added to round to the nearest: 30000/1001 gives 333,667, not 333,666.
    // The product stays below 2^63 for any 32-bit denominator.
    return static_cast<LONGLONG>((10'000'000ULL * denominator + numerator / 2) / numerator);
}

void AvgTimePerFrameToFrameRate(LONGLONG avgTimePerFrame, UINT32* numerator, UINT32* denominator)
{
    *numerator = *denominator = 0;
    if (avgTimePerFrame <= 0)
        return;
    for (const Rate& rate : STANDARD_RATES) {
        const LONGLONG time = FrameRateToAvgTimePerFrame(rate.numerator, rate.denominator);
        // One unit of tolerance accepts times that were cut off instead of rounded: 333,666 and
        // 333,667 both give 30000/1001.
        if (avgTimePerFrame >= time - 1 && avgTimePerFrame <= time + 1) {
            *numerator = rate.numerator;
            *denominator = rate.denominator;
            return;
        }
    }
    // A time of 800,000 matches no standard rate; the divisor 400,000 turns 10,000,000 / 800,000
    // into 25/2.
    ULONGLONG n = 10'000'000, d = static_cast<ULONGLONG>(avgTimePerFrame);
    const ULONGLONG divisor = std::gcd(n, d);
    n /= divisor;
    d /= divisor;
    // A frame time above 429 s leaves a denominator that 32 bits cannot hold.
    while (d > MAXDWORD) {
        // Halving both terms keeps the rate nearly the same, and rounding up keeps the numerator
        // from reaching 0.
        n = (n + 1) / 2;
        d = (d + 1) / 2;
    }
    *numerator = static_cast<UINT32>(n);
    *denominator = static_cast<UINT32>(d);
}

// Lower field first has no flag of its own and shows as a missing Field1First. Progressive and
// unknown modes give 0, and InterlaceFlagsToMode turns each of the five interlaced results back
// into its mode.
DWORD InterlaceModeToFlags(UINT32 mode)
{
    switch (mode) {
    case MFVideoInterlace_FieldInterleavedUpperFirst:
        return AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First | AMINTERLACE_FieldPatBothRegular |
               AMINTERLACE_DisplayModeBobOrWeave;
    case MFVideoInterlace_FieldInterleavedLowerFirst:
        return AMINTERLACE_IsInterlaced | AMINTERLACE_FieldPatBothRegular | AMINTERLACE_DisplayModeBobOrWeave;
    case MFVideoInterlace_FieldSingleUpper:
        return AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample | AMINTERLACE_Field1First |
               AMINTERLACE_FieldPatBothRegular | AMINTERLACE_DisplayModeBobOnly;
    case MFVideoInterlace_FieldSingleLower:
        return AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample | AMINTERLACE_FieldPatBothRegular |
               AMINTERLACE_DisplayModeBobOnly;
    case MFVideoInterlace_MixedInterlaceOrProgressive:
        return AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First | AMINTERLACE_FieldPatBothIrregular |
               AMINTERLACE_DisplayModeBobOrWeave;
    default: return 0;
    }
}

UINT32 InterlaceFlagsToMode(DWORD flags)
{
    if (!(flags & AMINTERLACE_IsInterlaced))
        return MFVideoInterlace_Progressive;
    const bool upperFirst = flags & AMINTERLACE_Field1First;
    // Tested before the field pattern, so a sample of one field keeps its single-field mode
    // whatever the pattern says.
    if (flags & AMINTERLACE_1FieldPerSample)
        return upperFirst ? MFVideoInterlace_FieldSingleUpper : MFVideoInterlace_FieldSingleLower;
    // The pattern is a value of several bits that the regular and irregular cases partly share, so
    // the whole masked value is compared.
    if ((flags & AMINTERLACE_FieldPatternMask) == AMINTERLACE_FieldPatBothIrregular)
        return MFVideoInterlace_MixedInterlaceOrProgressive;
    return upperFirst ? MFVideoInterlace_FieldInterleavedUpperFirst
                      : MFVideoInterlace_FieldInterleavedLowerFirst;
}

}  // namespace mf_types
