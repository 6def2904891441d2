/*
 * Answers questions about uncompressed video formats from a table indexed by eVIDEOFORMAT, and
 * translates between that index and DirectShow media types. Lookups by index go through FindRow,
 * so an index outside the table is caught in one place. Bits and planarity from the table feed
 * ComputeStrideAndSize, the shared source of strides and image sizes for GetStrideAndSize,
 * GetVideoFormatLayout and, through them, the media type functions. GetVideoFormatId goes from a
 * media type to the index, looking into the format block when several formats share a subtype.
 * BuildVideoMediaType goes the other way and replaces the type's block only once nothing can fail
 * any more.
 */
#include "common/media/videoformat.h"

#include <climits>
#include <cstring>

#include "common/media/guids.h"
#include "common/media/videolayout.h"
#include "common/system/muldiv.h"
#include "common/system/os.h"

namespace {

// One format's fixed properties. The subtype is not a unique key: the grey and palette formats of
// one depth share theirs, as do the two KGRY depths, so GetVideoFormatId needs more than this
// table to tell them apart.
struct FormatRow {
    const GUID* subtype;
    // Bits per pixel averaged over all planes: 12 for NV12 is 8 of luma plus 4 of chroma.
    WORD bits;
    DWORD compression;
    bool planar;
    // Pixels per indivisible group across and down. GetVideoFormatLayout divides by both, so
    // neither may be 0.
    int horizontal;
    int vertical;
};

// Indexed by eVIDEOFORMAT.
const FormatRow kFormats[] = {
    {&MEDIASUBTYPE_RGB32, 32, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_ARGB32, 32, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB555, 16, BI_BITFIELDS, false, 1, 1},
    {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, false, 1, 1},
    {&MEDIASUBTYPE_RGB8, 8, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB8, 8, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB4, 4, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB4, 4, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB1, 1, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB1, 1, BI_RGB, false, 1, 1},
    {&KSUBTYPE_KGRY, 12, FOURCC_KGRY, false, 1, 1},
    {&KSUBTYPE_KGRY, 16, FOURCC_KGRY, false, 1, 1},
    {&KSUBTYPE_YUY2, 16, MakeFourcc("YUY2"), false, 2, 1},
    {&KSUBTYPE_UYVY, 16, MakeFourcc("UYVY"), false, 2, 1},
    {&KSUBTYPE_YV12, 12, MakeFourcc("YV12"), true, 2, 2},
    {&KSUBTYPE_YVYU, 16, MakeFourcc("YVYU"), false, 2, 1},
    {&KSUBTYPE_IYU2, 24, MakeFourcc("IYU2"), false, 1, 1},
    {&KSUBTYPE_IYU1, 12, MakeFourcc("IYU1"), false, 4, 1},
    {&KSUBTYPE_Y41P, 12, MakeFourcc("Y41P"), false, 8, 1},
    {&KSUBTYPE_YVU9, 9, MakeFourcc("YVU9"), true, 4, 4},
    {&KSUBTYPE_IY41, 12, MakeFourcc("IY41"), false, 8, 1},
    {&KSUBTYPE_IUYV, 16, MakeFourcc("IUYV"), false, 2, 1},
    {&KSUBTYPE_I420, 12, MakeFourcc("I420"), true, 2, 2},
    {&KSUBTYPE_IYUV, 12, MakeFourcc("IYUV"), true, 2, 2},
    {&KSUBTYPE_V210, 22, MakeFourcc("V210"), false, 6, 1},
    {&KSUBTYPE_NV12, 12, MakeFourcc("NV12"), true, 2, 2},
    {&KSUBTYPE_Y800, 8, BI_RGB, false, 1, 1},
    {&KSUBTYPE_P010, 24, MakeFourcc("P010"), true, 2, 2},
};
// Catches a missing or surplus row, but not two rows in the wrong order: a new format needs its
// row at the position of its enum value.
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == VIDEOFORMAT_UNKNOWN);

// Writes an optional output.
template <typename T, typename V>
void SetIfWanted(T* out, V value)
{
    // A null output means that the caller does not want the value, so callers need no dummy
    // variables.
    if (out) {
        *out = value;
    }
}

const FormatRow* FindRow(eVIDEOFORMAT format)
{
    // The enum's underlying type is int, so a cast can bring in a negative or too large value;
    // both ends are checked before indexing. VIDEOFORMAT_UNKNOWN itself gives null.
    return format >= 0 && format < VIDEOFORMAT_UNKNOWN ? &kFormats[format] : nullptr;
}

// The formats whose chroma planes are sized as 4:2:0, YVU9 included.
bool HasHalfChromaPlanes(eVIDEOFORMAT format)
{
    // P010 fits the same formula because its stride already counts two bytes per sample.
    switch (format) {
    case VIDEOFORMAT_YV12:
    case VIDEOFORMAT_YVU9:
    case VIDEOFORMAT_I420:
    case VIDEOFORMAT_IYUV:
    case VIDEOFORMAT_NV12:
    case VIDEOFORMAT_P010: return true;
    default: return false;
    }
}

// A fixed colour palette: the 16 colours of the classic display adapters, then a 6 × 6 × 6 cube and a grey
// ramp.
void FillColourPalette(RGBQUAD* palette, int count)
{
    static const BYTE kBasic[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // A count of 16 uses the basic colours alone; 256 uses all three parts, 16 + 216 + 24.
    for (int i = 0; i < count; ++i) {
        BYTE r, g, b;
        if (i < 16) {
            r = kBasic[i][0], g = kBasic[i][1], b = kBasic[i][2];
        } else if (i < 16 + 216) {
            // The cube index is read as three base-6 digits, red highest, each scaled by 51 to
            // span 0 to 255. Entry 139 gives k = 123, digits 3, 2, 3 and the colour 153, 102, 153.
            int k = i - 16;
            r = static_cast<BYTE>(k / 36 * 51), g = static_cast<BYTE>(k / 6 % 6 * 51),
            b = static_cast<BYTE>(k % 6 * 51);
        } else {
            // The ramp runs from 8 at entry 232 to 238 at entry 255, leaving out black and white,
            // which the basic colours hold.
            r = g = b = static_cast<BYTE>(8 + (i - 232) * 10);
        }
        // RGBQUAD stores blue first, hence the reversed order.
        palette[i] = RGBQUAD{b, g, r, 0};
    }
}

}  // namespace

HRESULT GetVideoFormatBits(eVIDEOFORMAT format, WORD* pBits, DWORD* pCompression, BOOL* pPlanar)
{
    const FormatRow* row = FindRow(format);
    // Written before the check for a missing row, so that the flag is set to 0 on failure too; the
    // other outputs then stay untouched.
    SetIfWanted(pPlanar, row && row->planar);
    if (!row) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    SetIfWanted(pBits, row->bits);
    SetIfWanted(pCompression, row->compression);
    return S_OK;
}

eVIDEOFORMAT GetVideoFormatGranularity(eVIDEOFORMAT format, int* pHorizontal, int* pVertical)
{
    const FormatRow* row = FindRow(format);
    // Falling back to 1 keeps the divisions in GetVideoFormatLayout defined for an unknown format.
    SetIfWanted(pHorizontal, row ? row->horizontal : 1);
    SetIfWanted(pVertical, row ? row->vertical : 1);
    return format;
}

// Works in 64 bits and returns 0 for a stride that does not fit an int; ComputeStrideAndSize takes
// 0 as failure. A width of 0 ends up there as well.
int ComputeStride(eVIDEOFORMAT format, int width, int bits, BOOL planar)
{
    long long stride;
    if (format == VIDEOFORMAT_P010) {
        stride = 2LL * width;
    } else if (planar) {
        // For the other planar formats this is the luma plane's row, one byte per pixel without
        // padding; bits, an average over the planes, would give too much.
        stride = width;
    } else if (format == VIDEOFORMAT_V210) {
        // Six pixels take 16 bytes and a row is padded to a multiple of 128. A width of 1280 needs
        // 214 groups, 3424 bytes, and gets a stride of 3456.
        stride = ((width + 5LL) / 6 * 16 + 127) / 128 * 128;
    } else {
        // Rows of packed formats end on a four-byte boundary, as in a DIB: 10 pixels of 24 bits
        // are 30 bytes and give 32.
        stride = (static_cast<long long>(width) * bits + 31) / 8 / 4 * 4;
    }
    return stride >= INT_MIN && stride <= INT_MAX ? static_cast<int>(stride) : 0;
}

// Stride and size succeed or fail together: if either does not fit, both outputs become 0. A
// height of 0 is no failure here; it gives a size of 0.
BOOL ComputeStrideAndSize(eVIDEOFORMAT format, int width, int height, int bits, BOOL planar, int* pStride,
                          int* pSize)
{
    long long stride = ComputeStride(format, width, bits, planar);
    // Widened before the negation, since the magnitude of INT_MIN does not fit an int.
    long long h = height < 0 ? -static_cast<long long>(height) : height;
    long long size;
    // For NV12 at 5 x 3 the stride is 5, so luma takes 15 bytes and chroma 3 * 4 = 12, 27 in all.
    if (HasHalfChromaPlanes(format)) {
        // Each chroma plane has a row for every two rows of the picture, the last one alone included.
        size = stride * h + (stride + 1) / 2 * ((h + 1) / 2 * 2);
    } else if (planar) {
        size = (bits * stride * h + 7) / 8;
    } else {
        size = stride * h;
    }
    bool fits = stride != 0 && size >= 0 && size <= INT_MAX;
    SetIfWanted(pStride, fits ? static_cast<int>(stride) : 0);
    SetIfWanted(pSize, fits ? static_cast<int>(size) : 0);
    return fits;
}

// The error code tells the cases apart: VFW_E_INVALID_MEDIA_TYPE for a format without a row, with
// the outputs untouched, and E_INVALIDARG for a size that does not fit, with the outputs set to 0.
HRESULT GetStrideAndSize(eVIDEOFORMAT format, int width, int height, int* pStride, int* pSize)
{
    WORD bits = 0;
    BOOL planar = FALSE;
    HRESULT hr = GetVideoFormatBits(format, &bits, nullptr, &planar);
    if (FAILED(hr)) {
        return hr;
    }
    return ComputeStrideAndSize(format, width, height, bits, planar, pStride, pSize) ? S_OK : E_INVALIDARG;
}

// Aligns first, then computes stride and size from the aligned sides. The caller's outputs are
// written only at the end, so a failure leaves them all as they were.
HRESULT GetVideoFormatLayout(eVIDEOFORMAT format, int width, int height, BOOL roundUp, int* pAlignedWidth,
                             int* pAlignedHeight, int* pStride, int* pSize, WORD* pBits, DWORD* pCompression)
{
    int hg = 1, vg = 1;
    GetVideoFormatGranularity(format, &hg, &vg);
    long long w = width, h = height;
    if (roundUp) {
        // Away from zero: a negative height stands for a picture of that many rows, upside down.
        w += hg - 1;
        // With a vertical granularity of 2, a height of -3 becomes -4 here and stays -4 after the
        // division below.
        h += h < 0 ? 1 - vg : vg - 1;
    }
    // Integer division truncates towards zero, so without roundUp both signs lose magnitude: -3
    // becomes -2 at a granularity of 2.
    w = w / hg * hg;
    h = h / vg * vg;
    // A side smaller than one group rounds down to 0 and is refused. INT_MIN is refused as a
    // height because BuildVideoMediaType negates the result as an int.
    if (w <= 0 || h == 0 || w > INT_MAX || h > INT_MAX || h <= INT_MIN) {
        return E_INVALIDARG;
    }
    WORD bits = 0;
    DWORD compression = 0;
    BOOL planar = FALSE;
    if (FAILED(GetVideoFormatBits(format, &bits, &compression, &planar))) {
        return E_INVALIDARG;
    }
    int stride = 0, size = 0;
    if (!ComputeStrideAndSize(format, static_cast<int>(w), static_cast<int>(h), bits, planar, &stride,
                              &size)) {
        return E_INVALIDARG;
    }
    SetIfWanted(pAlignedWidth, static_cast<int>(w));
    SetIfWanted(pAlignedHeight, static_cast<int>(h));
    SetIfWanted(pStride, stride);
    SetIfWanted(pSize, size);
    SetIfWanted(pBits, bits);
    SetIfWanted(pCompression, compression);
    return S_OK;
}

// Not a full inverse of GetVideoFormatId: VIDEOFORMAT_GRAY8 and VIDEOFORMAT_PAL8 both give
// MEDIASUBTYPE_RGB8, and only the palette separates them again. GUID_NULL stands for an unknown
// format.
GUID GetVideoFormatSubtype(eVIDEOFORMAT format)
{
    const FormatRow* row = FindRow(format);
    return row ? *row->subtype : GUID_NULL;
}

BOOL HasGreyPalette(const AM_MEDIA_TYPE* pType)
{
    // The format type check also guarantees that FindVideoLayout below finds a layout, which is
    // dereferenced without a further check.
    if (!pType || !IsVideoFormatType(pType->formattype)) {
        return FALSE;
    }
    const VideoLayout* layout = FindVideoLayout(pType->formattype);
    DWORD count = 0;
    const RGBQUAD* palette = FindPalette(pType->pbFormat, pType->cbFormat, layout->headerOffset, &count);
    if (!palette) {
        return FALSE;
    }
    for (DWORD i = 0; i < count; ++i) {
        const RGBQUAD& entry = palette[i];
        if (entry.rgbBlue != entry.rgbGreen || entry.rgbGreen != entry.rgbRed) {
            return FALSE;
        }
        // Each grey may be off by 2 from an even ramp over 0 to 255. With 16 entries, entry 1
        // should be 17, so 15 to 19 pass. A single entry has no ramp, and count - 1 would divide
        // by zero.
        if (count > 1) {
            long long expected = static_cast<long long>(i) * 255 / (count - 1);
            long long difference = entry.rgbRed - expected;
            if (difference > 2 || difference < -2) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

// Tries the subtypes that settle the format alone, then those shared by several formats, for which
// the format block decides.
eVIDEOFORMAT GetVideoFormatId(const AM_MEDIA_TYPE* pType)
{
    if (!pType) {
        return VIDEOFORMAT_UNKNOWN;
    }
    const GUID& subtype = pType->subtype;
    // Subtypes that name exactly one format. KSUBTYPE_V210 and KSUBTYPE_v210 both lead to
    // VIDEOFORMAT_V210.
    static const struct {
        const GUID* subtype;
        eVIDEOFORMAT format;
    } kDirect[] = {
        {&MEDIASUBTYPE_RGB32, VIDEOFORMAT_RGB32},   {&MEDIASUBTYPE_ARGB32, VIDEOFORMAT_ARGB32},
        {&MEDIASUBTYPE_RGB24, VIDEOFORMAT_RGB24},   {&MEDIASUBTYPE_RGB555, VIDEOFORMAT_RGB555},
        {&MEDIASUBTYPE_RGB565, VIDEOFORMAT_RGB565}, {&KSUBTYPE_YUY2, VIDEOFORMAT_YUY2},
        {&KSUBTYPE_UYVY, VIDEOFORMAT_UYVY},         {&KSUBTYPE_YV12, VIDEOFORMAT_YV12},
        {&KSUBTYPE_YVYU, VIDEOFORMAT_YVYU},         {&KSUBTYPE_IYU2, VIDEOFORMAT_IYU2},
        {&KSUBTYPE_IYU1, VIDEOFORMAT_IYU1},         {&KSUBTYPE_Y41P, VIDEOFORMAT_Y41P},
        {&KSUBTYPE_YVU9, VIDEOFORMAT_YVU9},         {&KSUBTYPE_IY41, VIDEOFORMAT_IY41},
        {&KSUBTYPE_IUYV, VIDEOFORMAT_IUYV},         {&KSUBTYPE_I420, VIDEOFORMAT_I420},
        {&KSUBTYPE_IYUV, VIDEOFORMAT_IYUV},         {&KSUBTYPE_V210, VIDEOFORMAT_V210},
        {&KSUBTYPE_v210, VIDEOFORMAT_V210},         {&KSUBTYPE_NV12, VIDEOFORMAT_NV12},
        {&KSUBTYPE_Y800, VIDEOFORMAT_Y800},         {&KSUBTYPE_P010, VIDEOFORMAT_P010},
    };
    for (const auto& entry : kDirect) {
        if (*entry.subtype == subtype) {
            return entry.format;
        }
    }
    // False also when no palette can be read, so an RGB8 type without one counts as
    // VIDEOFORMAT_PAL8.
    bool grey = HasGreyPalette(pType);
    if (subtype == MEDIASUBTYPE_RGB8) {
        return grey ? VIDEOFORMAT_GRAY8 : VIDEOFORMAT_PAL8;
    }
    if (subtype == MEDIASUBTYPE_RGB4) {
        return grey ? VIDEOFORMAT_GRAY4 : VIDEOFORMAT_PAL4;
    }
    if (subtype == MEDIASUBTYPE_RGB1) {
        return grey ? VIDEOFORMAT_GRAY1 : VIDEOFORMAT_PAL1;
    }
    if (subtype == KSUBTYPE_KGRY) {
        const VideoLayout* layout = FindVideoLayout(pType->formattype);
        // The cast below needs a block that begins like a VIDEOINFOHEADER, with the bitmap header
        // at 48, so the layouts with the header at 72 are turned away.
        if (!layout || layout->isVideoInfo2 || !pType->pbFormat ||
            pType->cbFormat < sizeof(VIDEOINFOHEADER)) {
            return VIDEOFORMAT_UNKNOWN;
        }
        const BITMAPINFOHEADER& header = AsVideoInfo(pType)->bmiHeader;
        // Summed in 64 bits, so that large biSize or biClrUsed values cannot wrap round and pass
        // the comparison.
        if (48ull + header.biSize + 4ull * header.biClrUsed > pType->cbFormat) {
            return VIDEOFORMAT_UNKNOWN;
        }
        return header.biBitCount == 16   ? VIDEOFORMAT_KGRY16
               : header.biBitCount == 12 ? VIDEOFORMAT_KGRY12
                                         : VIDEOFORMAT_UNKNOWN;
    }
    return VIDEOFORMAT_UNKNOWN;
}

HRESULT GetMediaTypeLayout(const AM_MEDIA_TYPE* pType, eVIDEOFORMAT* pFormat, int* pWidth, int* pHeight,
                           int* pStride, int* pSize)
{
    // Null for a null type, a format type that is not video or a short block, so the header fields
    // can be read from here on.
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(pType);
    if (!header) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    eVIDEOFORMAT format = GetVideoFormatId(pType);
    int stride = 0, size = 0;
    // An unknown format fails here, before any output is written. The size is computed from width
    // and height; the header's biSizeImage is not consulted.
    HRESULT hr = GetStrideAndSize(format, header->biWidth, header->biHeight, &stride, &size);
    if (FAILED(hr)) {
        return hr;
    }
    SetIfWanted(pFormat, format);
    SetIfWanted(pWidth, header->biWidth);
    SetIfWanted(pHeight, header->biHeight);
    SetIfWanted(pStride, stride);
    SetIfWanted(pSize, size);
    return S_OK;
}

// The caller sets formattype beforehand, since it selects the header to build. The old pbFormat
// must come from the allocator that OsTaskMemFree serves, and the type owns the new block
// afterwards. The subtype is stored as passed, without comparing it with the format. A failure
// leaves the type unchanged.
HRESULT BuildVideoMediaType(AM_MEDIA_TYPE* pType, const GUID& subtype, int width, int height,
                            LONGLONG avgTimePerFrame, eVIDEOFORMAT format)
{
    if (!pType) {
        return E_POINTER;
    }
    bool videoInfo2 = pType->formattype == FORMAT_VideoInfo2;
    if (!videoInfo2 && pType->formattype != FORMAT_VideoInfo) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    int alignedWidth = 0, alignedHeight = 0, stride = 0, size = 0;
    WORD bits = 0;
    DWORD compression = 0;
    // Rounds down, so the picture does not exceed the size asked for: 481 rows of YV12 become 480.
    HRESULT hr = GetVideoFormatLayout(format, width, height, FALSE, &alignedWidth, &alignedHeight, &stride,
                                      &size, &bits, &compression);
    if (FAILED(hr)) {
        return hr;
    }
    bool masks = format == VIDEOFORMAT_RGB555 || format == VIDEOFORMAT_RGB565;
    // Y800 is also 8 bits with BI_RGB but has no colour table, so it is excluded by name.
    bool palette = bits <= 8 && compression == BI_RGB && format != VIDEOFORMAT_Y800;
    int entries = palette ? 1 << bits : 0;
    int headerOffset = videoInfo2 ? 72 : 48;
    // A VIDEOINFOHEADER with 256 palette entries takes 48 + 40 + 1024 = 1112 bytes; a
    // VIDEOINFOHEADER2 with three masks takes 72 + 40 + 12 = 124.
    ULONG blockSize = headerOffset + sizeof(BITMAPINFOHEADER) + (masks ? 12 : 4 * entries);
    BYTE* block = static_cast<BYTE*>(OsTaskMemAlloc(blockSize));
    if (!block) {
        return E_OUTOFMEMORY;
    }
    // Header fields not assigned below, such as the interlace flags, rely on being 0.
    std::memset(block, 0, blockSize);

    int magnitude = alignedHeight < 0 ? -alignedHeight : alignedHeight;
    RECT frame = {0, 0, alignedWidth, magnitude};
    // AvgTimePerFrame counts 100 ns units, so bits per second are size * 8 * 10000000 / time:
    // 1000000 bytes at 400000 units give 200000000. Longer times are capped at INT_MAX because the
    // divisor is an int.
    auto bitRate = static_cast<DWORD>(
        KMulDiv(size, 80000000, avgTimePerFrame > INT_MAX ? INT_MAX : static_cast<int>(avgTimePerFrame)));
    if (videoInfo2) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(block);
        info->rcSource = info->rcTarget = frame;
        info->dwBitRate = bitRate;
        info->AvgTimePerFrame = avgTimePerFrame;
        // The picture aspect equals the pixel dimensions, which declares square pixels.
        info->dwPictAspectRatioX = alignedWidth;
        info->dwPictAspectRatioY = magnitude;
    } else {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
        info->rcSource = info->rcTarget = frame;
        info->dwBitRate = bitRate;
        info->AvgTimePerFrame = avgTimePerFrame;
    }
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block + headerOffset);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = alignedWidth;
    header->biHeight = alignedHeight;
    header->biPlanes = 1;
    header->biBitCount = bits;
    header->biCompression = compression;
    header->biSizeImage = size;
    header->biClrUsed = entries;
    // Matches ColourTableOffset for a biSize of 40, so FindPalette finds the table where it is
    // written here.
    BYTE* behind = block + headerOffset + sizeof(BITMAPINFOHEADER);
    if (masks) {
        // BI_BITFIELDS expects the masks in the order red, green, blue.
        const DWORD k555[3] = {0x7C00, 0x03E0, 0x001F}, k565[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(behind, format == VIDEOFORMAT_RGB555 ? k555 : k565, 12);
    } else if (palette) {
        auto* colours = reinterpret_cast<RGBQUAD*>(behind);
        if (format == VIDEOFORMAT_PAL8 || format == VIDEOFORMAT_PAL4) {
            FillColourPalette(colours, entries);
        } else {
            for (int i = 0; i < entries; ++i) {
                // The same ramp that HasGreyPalette expects, so a grey type built here is
                // recognised as grey again. There are at least two entries, so the divisor is not
                // 0; VIDEOFORMAT_PAL1 gets black and white.
                BYTE level = static_cast<BYTE>(i * 255 / (entries - 1));
                colours[i] = RGBQUAD{level, level, level, 0};
            }
        }
    }

    // The old block goes only now, after the last step that can fail.
    OsTaskMemFree(pType->pbFormat);
    pType->pbFormat = block;
    pType->cbFormat = blockSize;
    pType->majortype = MEDIATYPE_Video;
    pType->subtype = subtype;
    pType->bFixedSizeSamples = TRUE;
    pType->bTemporalCompression = FALSE;
    pType->lSampleSize = size;
    return S_OK;
}
