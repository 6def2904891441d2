/*
 * Compares DirectShow video types, rewrites their format blocks between VIDEOINFOHEADER and
 * VIDEOINFOHEADER2 layouts, reads sizes, aspects and frame times, and paints buffers black.
 * Equality tries the raw bytes first where the format types agree and falls back to a comparison
 * of the described pictures; the partial match stays with bytes and converts one side when the
 * layouts differ. The in-place conversions build a complete new block on the task allocator and
 * release the old one last, so a failed conversion leaves the type as it was. No state is kept
 * between calls.
 */
#include "common/media/mediatype.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "common/baseclasses/mtype.h"
#include "common/media/guids.h"
#include "common/system/muldiv.h"
#include "common/system/os.h"
#include "common/trace/trace.h"

namespace {

// Limits just the upper end, which suffices for the magnitude it is given: a height of -2147483648
// has the magnitude 2147483648, one more than an int holds, and becomes 2147483647.
int ClampToInt(long long value)
{
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(value);
}

// Two empty blocks are equal whatever their pointers hold. With a size above 0, a null pointer on
// either side makes them unequal, even when both are null.
bool BlocksEqual(const AM_MEDIA_TYPE* a, const AM_MEDIA_TYPE* b)
{
    if (a->cbFormat != b->cbFormat) {
        return false;
    }
    if (a->cbFormat == 0) {
        return true;
    }
    return a->pbFormat && b->pbFormat && std::memcmp(a->pbFormat, b->pbFormat, a->cbFormat) == 0;
}

// Does no check of its own: the caller must already have tested that the block reaches to the end
// of the bitmap header at this layout's offset.
const BITMAPINFOHEADER& HeaderOf(const AM_MEDIA_TYPE* type, const VideoLayout* layout)
{
    return *reinterpret_cast<const BITMAPINFOHEADER*>(type->pbFormat + layout->headerOffset);
}

// A VIDEOINFOHEADER has no aspect field, so its pixels count as square and the picture size serves
// as aspect: 640 by -480 gives 640:480. The casts to DWORD keep both terms below 2^32, so that a
// caller can multiply two of them in 64 bits.
void GetAspect(const AM_MEDIA_TYPE* type, const VideoLayout* layout, unsigned long long* x,
               unsigned long long* y)
{
    if (layout->isVideoInfo2) {
        *x = AsVideoInfo2(type)->dwPictAspectRatioX;
        *y = AsVideoInfo2(type)->dwPictAspectRatioY;
    } else {
        const BITMAPINFOHEADER& h = HeaderOf(type, layout);
        *x = static_cast<DWORD>(h.biWidth);
        *y = static_cast<DWORD>(Magnitude(h.biHeight));
    }
}

// The rectangles and frame time lie at the same places in both layouts.
const VIDEOINFOHEADER* Common(const AM_MEDIA_TYPE* type)
{
    return AsVideoInfo(type);
}

// For these formats the sign of biHeight carries no row order, so CompareVideoFormats lets it
// differ.
bool IsSignlessYuv(DWORD compression)
{
    return compression == MakeFourcc('Y', 'U', 'Y', '2') || compression == MakeFourcc('U', 'Y', 'V', 'Y') ||
           compression == MakeFourcc('Y', 'V', '1', '2') || compression == MakeFourcc('I', '4', '2', '0') ||
           compression == MakeFourcc('N', 'V', '1', '2');
}

// Equal, or both the empty rectangle or the full frame of a picture.
bool RectsMatch(const RECT& a, const RECT& b, LONG width, LONG height)
{
    if (std::memcmp(&a, &b, sizeof(RECT)) == 0) {
        return true;
    }
    // Right and bottom are tested separately, each either 0 or the frame's edge. In a 720 by 480
    // picture {0,0,0,0} and {0,0,720,480} therefore match, while {8,0,720,480} matches nothing but
    // itself.
    auto wholeOrEmpty = [&](const RECT& r) {
        return r.left == 0 && r.top == 0 && (r.right == 0 || r.right == width) &&
               (r.bottom == 0 || r.bottom == Magnitude(height));
    };
    return wholeOrEmpty(a) && wholeOrEmpty(b);
}

// Lets a block without a frame time compare equal to one that states the default of 333333.
LONGLONG FrameTimeOrDefault(LONGLONG time)
{
    return time == 0 ? DEFAULT_AVG_TIME_PER_FRAME : time;
}

// The bytes that follow a bitmap header in a converted block: the palette, the colour masks or the header's
// own extra bytes.
ULONG ExtraBytesWanted(const BITMAPINFOHEADER& h)
{
    if (h.biBitCount <= 8) {
        // A biClrUsed of 0 or above 256 means the full table: 8 bits give 256 entries and 1024
        // bytes.
        DWORD entries = h.biClrUsed >= 1 && h.biClrUsed <= 256 ? h.biClrUsed : 1u << h.biBitCount;
        return 4 * entries;
    }
    if (h.biCompression == BI_BITFIELDS) {
        return 16;
    }
    // A header longer than the plain 40 bytes brings its own extension: a biSize of 84 gives 44
    // bytes.
    return h.biSize > sizeof(BITMAPINFOHEADER) ? h.biSize - sizeof(BITMAPINFOHEADER) : 0;
}

// A VIDEOINFOHEADER block for a VIDEOINFOHEADER2 or MPEG2VIDEOINFO one, on the task allocator.
HRESULT BuildVideoInfoBlock(const AM_MEDIA_TYPE* type, BOOL scaleAspect, bool withSequenceHeader,
                            BYTE** ppBlock, ULONG* pSize)
{
    if (!type->pbFormat) {
        return E_POINTER;
    }
    bool mpeg2 = type->formattype == FORMAT_MPEG2Video;
    // In an MPEG2VIDEOINFO the sequence header starts at byte 132, behind the VIDEOINFOHEADER2 and
    // five DWORDs. What lies behind the minimum is thus the sequence header there, and a palette
    // or extra bytes in the other layout.
    ULONG minimum = mpeg2 ? 132 : sizeof(VIDEOINFOHEADER2);
    if (type->cbFormat < minimum) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    ULONG behind = type->cbFormat - minimum;  // bytes after the source's header
    // The room behind a VIDEOINFOHEADER2 is kept in full even if fewer bytes are copied later: a
    // source of 1136 bytes has 1024 behind its 112 and gives 88 + 1024 = 1112. An MPEG-2 block
    // without its sequence header shrinks to the bare 88.
    ULONG size = sizeof(VIDEOINFOHEADER) + (withSequenceHeader || !mpeg2 ? behind : 0);
    BYTE* block = static_cast<BYTE*>(OsTaskMemAlloc(size));
    if (!block) {
        return E_OUTOFMEMORY;
    }
    // Bytes that the copies below leave out must read as zero, since MatchesConverted compares the
    // whole block.
    std::memset(block, 0, size);
    const auto& in = *AsVideoInfo2(type);
    auto* out = reinterpret_cast<VIDEOINFOHEADER*>(block);
    ConvertVideoInfo2Header(in, out, scaleAspect);
    if (mpeg2) {
        if (withSequenceHeader && behind) {
            std::memcpy(block + sizeof(VIDEOINFOHEADER), type->pbFormat + minimum, behind);
            // The sequence header now counts as an extension of the bitmap header, so biSize has
            // to cover it: 40 with 20 bytes behind becomes 60. Readers find it through biSize, as
            // the new layout has no length field for it.
            out->bmiHeader.biSize += behind;
        }
    } else if (behind) {
        // Only as many extra bytes as the source holds.
        ULONG wanted = ExtraBytesWanted(in.bmiHeader);
        std::memcpy(block + sizeof(VIDEOINFOHEADER), type->pbFormat + minimum,
                    wanted < behind ? wanted : behind);
    }
    *ppBlock = block;
    *pSize = size;
    return S_OK;
}

// Takes ownership of the block, which must come from the task allocator. The old block is freed
// first, so everything needed from it must have been copied before the call.
void ReplaceBlock(AM_MEDIA_TYPE* type, BYTE* block, ULONG size, const GUID& formatType)
{
    OsTaskMemFree(type->pbFormat);
    type->pbFormat = block;
    type->cbFormat = size;
    type->formattype = formatType;
}

// An MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2, so both format types can be read through the
// same header.
bool IsVideoInfo2Layout(const AM_MEDIA_TYPE* type)
{
    return (type->formattype == FORMAT_VideoInfo2 || type->formattype == FORMAT_MPEG2Video) &&
           type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER2);
}

// Tests whether the target rectangle has the shape of the picture aspect; a side of 0 is replaced
// by that side of the bitmap. With 4:3, 640 by 480 passes (480 × 4 = 640 × 3), and 720 by 480 does
// not (1920 against 2160). An aspect of 0:0 passes, as both products are 0. The caller must have
// checked the layout.
bool HasSquarePixelsVideoInfo2(const AM_MEDIA_TYPE* type)
{
    const VIDEOINFOHEADER2& info = *AsVideoInfo2(type);
    long long width = static_cast<long long>(info.rcTarget.right) - info.rcTarget.left;
    long long height = static_cast<long long>(info.rcTarget.bottom) - info.rcTarget.top;
    if (width == 0) {
        width = info.bmiHeader.biWidth;
    }
    if (height == 0) {
        height = Magnitude(info.bmiHeader.biHeight);
    }
    // height × aspect X = width × aspect Y, on magnitudes below 2^32 each, so that no product overflows.
    if ((height < 0) != (width < 0) && height != 0 && width != 0) {
        // With opposite signs the two products could be equal only if both were 0, which needs
        // both aspect terms to be 0.
        return info.dwPictAspectRatioX == 0 && info.dwPictAspectRatioY == 0;
    }
    unsigned long long left =
        static_cast<unsigned long long>(height < 0 ? -height : height) * info.dwPictAspectRatioX;
    unsigned long long right =
        static_cast<unsigned long long>(width < 0 ? -width : width) * info.dwPictAspectRatioY;
    return left == right;
}

// This VIDEOINFOHEADER block against a square-pixel VIDEOINFOHEADER2-layout type, converted without scaling.
bool MatchesConverted(const AM_MEDIA_TYPE* videoInfo, const AM_MEDIA_TYPE* videoInfo2)
{
    if (!IsVideoInfo2Layout(videoInfo2) || !HasSquarePixelsVideoInfo2(videoInfo2)) {
        return false;
    }
    BYTE* block = nullptr;
    ULONG size = 0;
    if (FAILED(BuildVideoInfoBlock(videoInfo2, FALSE, false, &block, &size))) {
        return false;
    }
    // A shallow copy that merely carries the new block into BlocksEqual. Its other pointers still
    // belong to videoInfo, so the block alone is freed and not the whole type.
    AM_MEDIA_TYPE converted = *videoInfo;
    converted.pbFormat = block;
    converted.cbFormat = size;
    bool equal = BlocksEqual(videoInfo, &converted);
    OsTaskMemFree(block);
    return equal;
}

}  // namespace

// Scaling enlarges one side and shrinks neither. At 4:3, 720 by 576 widens to 576 × 4 / 3 = 768;
// for 720 by 480 the width would fall to 640, so the height grows to 720 × 3 / 4 = 540 instead.
// Interlace, copy protection and control flags have no place in the result and are dropped.
void ConvertVideoInfo2Header(const VIDEOINFOHEADER2& in, VIDEOINFOHEADER* out, BOOL scaleAspect)
{
    out->rcSource = in.rcSource;
    out->rcTarget = in.rcTarget;
    out->dwBitRate = in.dwBitRate;
    out->dwBitErrorRate = in.dwBitErrorRate;
    out->AvgTimePerFrame = in.AvgTimePerFrame;
    out->bmiHeader = in.bmiHeader;
    // An aspect term beyond the range of int cannot be scaled by, and the picture keeps its size.
    int ax = static_cast<int>(in.dwPictAspectRatioX), ay = static_cast<int>(in.dwPictAspectRatioY);
    if (scaleAspect && ax > 0 && ay > 0) {
        BITMAPINFOHEADER& h = out->bmiHeader;
        int widened = KMulDiv(ClampToInt(Magnitude(h.biHeight)), ax, ay);
        if (widened < h.biWidth) {
            LONG height = KMulDiv(h.biWidth, ay, ax);
            // The sign gives the row order of the bitmap and must survive the scaling.
            h.biHeight = h.biHeight < 0 ? -height : height;
        } else {
            h.biWidth = widened;
        }
        // The image size depends on the new width and height, so it is computed after both are
        // final. The rectangles are cleared because they were measured in the old picture; an
        // empty one stands for the whole frame.
        h.biSizeImage = GetBitmapSize(&h);
        std::memset(&out->rcSource, 0, sizeof(RECT));
        std::memset(&out->rcTarget, 0, sizeof(RECT));
    }
}

// The older header implies square pixels, so the picture size becomes the aspect, without the sign
// of the height: 720 by -480 gives 720:480.
void ConvertVideoInfoHeader(const VIDEOINFOHEADER& in, VIDEOINFOHEADER2* out)
{
    out->rcSource = in.rcSource;
    out->rcTarget = in.rcTarget;
    out->dwBitRate = in.dwBitRate;
    out->dwBitErrorRate = in.dwBitErrorRate;
    out->AvgTimePerFrame = in.AvgTimePerFrame;
    out->dwInterlaceFlags = out->dwCopyProtectFlags = out->dwControlFlags = out->dwReserved2 = 0;
    out->dwPictAspectRatioX = static_cast<DWORD>(in.bmiHeader.biWidth);
    out->dwPictAspectRatioY = static_cast<DWORD>(Magnitude(in.bmiHeader.biHeight));
    out->bmiHeader = in.bmiHeader;
}

// Works across layouts, since the aspect, bitmap header, times and rectangles are each read
// through the layout of their own block. A type without a readable layout equals nothing here, not
// even itself. Palettes are not compared.
BOOL CompareVideoFormats(const AM_MEDIA_TYPE* pA, const AM_MEDIA_TYPE* pB)
{
    const VideoLayout* la = FindReadableLayout(pA, true);
    const VideoLayout* lb = FindReadableLayout(pB, true);
    if (!la || !lb) {
        return FALSE;
    }
    unsigned long long ax, ay, bx, by;
    GetAspect(pA, la, &ax, &ay);
    GetAspect(pB, lb, &bx, &by);
    // Cross-multiplying avoids division and treats 4:3 and 640:480 as equal: 4 × 480 = 640 × 3.
    if (ax * by != bx * ay) {
        return FALSE;
    }
    const BITMAPINFOHEADER& ha = HeaderOf(pA, la);
    const BITMAPINFOHEADER& hb = HeaderOf(pB, lb);
    // Headers that differ may still describe the same picture: fields such as biSizeImage or
    // biClrUsed are ignored, while size, depth and compression must agree. For formats other than
    // the listed YUV ones, a different sign of the height means a flipped image.
    if (std::memcmp(&ha, &hb, sizeof(BITMAPINFOHEADER)) != 0) {
        if (ha.biWidth != hb.biWidth || Magnitude(ha.biHeight) != Magnitude(hb.biHeight) ||
            ha.biBitCount != hb.biBitCount || ha.biCompression != hb.biCompression) {
            return FALSE;
        }
        if (ha.biHeight != hb.biHeight && !IsSignlessYuv(ha.biCompression)) {
            return FALSE;
        }
    }
    if (ha.biCompression == FOURCC_KGRY && ha.biSize > sizeof(BITMAPINFOHEADER)) {
        // The grey extension: both blocks must hold it, and it must be equal.
        ULONG end = ha.biSize < 84 ? ha.biSize : 84;
        // The size tests come first, so that the comparison stays inside both blocks. A biSize of
        // 60 compares 20 bytes, and from 84 on it is 44.
        if (pA->cbFormat < la->headerOffset + end || pB->cbFormat < lb->headerOffset + end ||
            std::memcmp(pA->pbFormat + la->headerOffset + 40, pB->pbFormat + lb->headerOffset + 40,
                        end - 40) != 0) {
            return FALSE;
        }
    }
    LONGLONG ta = FrameTimeOrDefault(Common(pA)->AvgTimePerFrame);
    LONGLONG tb = FrameTimeOrDefault(Common(pB)->AvgTimePerFrame);
    // Subtracting as unsigned gives the right distance even where a signed difference would
    // overflow. One unit of rounding is allowed: 333333 equals 333334 but not 333335.
    unsigned long long apart =
        ta > tb ? static_cast<unsigned long long>(ta) - static_cast<unsigned long long>(tb)
                : static_cast<unsigned long long>(tb) - static_cast<unsigned long long>(ta);
    if (apart > 1) {
        return FALSE;
    }
    // One picture size serves both sides, because the widths and height magnitudes are known to be
    // equal by now.
    return RectsMatch(Common(pA)->rcSource, Common(pB)->rcSource, ha.biWidth, ha.biHeight) &&
           RectsMatch(Common(pA)->rcTarget, Common(pB)->rcTarget, ha.biWidth, ha.biHeight);
}

// Major type and subtype must be identical; only the format may differ in form. Different format
// types are compared as pictures, equal sizes by bytes and then as pictures, and different sizes
// by their common beginning.
BOOL MediaTypesEqual(const AM_MEDIA_TYPE* pA, const AM_MEDIA_TYPE* pB)
{
    if (pA->majortype != pB->majortype || pA->subtype != pB->subtype) {
        return FALSE;
    }
    if (pA->formattype != pB->formattype) {
        return IsVideoFormatType(pA->formattype) && IsVideoFormatType(pB->formattype) &&
               CompareVideoFormats(pA, pB);
    }
    if (pA->cbFormat == pB->cbFormat) {
        if (pA->cbFormat != 0 && (!pA->pbFormat || !pB->pbFormat)) {
            return FALSE;
        }
        return BlocksEqual(pA, pB) || CompareVideoFormats(pA, pB);
    }
    if (pA->cbFormat == 0 || pB->cbFormat == 0 || !pA->pbFormat || !pB->pbFormat ||
        pA->majortype != MEDIATYPE_Video) {
        return FALSE;
    }
    // Blocks of different size are compared only for the format types below, and both must reach
    // this minimum, or a short common beginning could pass for equality.
    ULONG minimum;
    if (pA->formattype == FORMAT_VideoInfo) {
        minimum = sizeof(VIDEOINFOHEADER);
        if (pA->cbFormat >= minimum && AsVideoInfo(pA)->bmiHeader.biCompression == FOURCC_KGRY) {
            minimum = AsVideoInfo(pA)->bmiHeader.biSize;
        }
    } else if (pA->formattype == FORMAT_VideoInfo2) {
        minimum = sizeof(VIDEOINFOHEADER2);
    } else if (pA->formattype == FORMAT_KGRYVideoInfo) {
        minimum = 144;
    } else {
        return FALSE;
    }
    if (pA->cbFormat < minimum || pB->cbFormat < minimum) {
        return FALSE;
    }
    // Surplus bytes of the longer block are ignored: 88 bytes equal 1112 bytes when the first 88
    // agree.
    ULONG common = pA->cbFormat < pB->cbFormat ? pA->cbFormat : pB->cbFormat;
    return std::memcmp(pA->pbFormat, pB->pbFormat, common) == 0 || CompareVideoFormats(pA, pB);
}

// GUID_NULL in the partial type accepts anything, and a null format type also skips the format
// block. Otherwise the match is stricter than MediaTypesEqual: the blocks must agree byte for
// byte, directly or after conversion.
BOOL MediaTypeMatchesPartial(const AM_MEDIA_TYPE* pType, const AM_MEDIA_TYPE* pPartial)
{
    if (pPartial->majortype != GUID_NULL && pPartial->majortype != pType->majortype) {
        return FALSE;
    }
    if (pPartial->subtype != GUID_NULL && pPartial->subtype != pType->subtype) {
        return FALSE;
    }
    if (pPartial->formattype == GUID_NULL) {
        return TRUE;
    }
    if (pPartial->formattype == pType->formattype) {
        return BlocksEqual(pType, pPartial);
    }
    // Whichever side holds the VIDEOINFOHEADER is the reference and the other one is converted, so
    // the match works in both directions. Two different types that are both something else do not
    // match.
    if (pType->formattype == FORMAT_VideoInfo) {
        return MatchesConverted(pType, pPartial);
    }
    if (pPartial->formattype == FORMAT_VideoInfo) {
        return MatchesConverted(pPartial, pType);
    }
    return FALSE;
}

HRESULT ConvertToVideoInfo(AM_MEDIA_TYPE* pType, BOOL scaleAspect)
{
    if (!pType) {
        return E_POINTER;
    }
    if (pType->formattype == FORMAT_VideoInfo) {
        return S_OK;
    }
    // The block already starts as a VIDEOINFOHEADER, so changing the format type is enough and the
    // bytes stay.
    if (pType->formattype == FORMAT_KGRYVideoInfo) {
        pType->formattype = FORMAT_VideoInfo;
        return S_OK;
    }
    if (pType->formattype != FORMAT_VideoInfo2 && pType->formattype != FORMAT_MPEG2Video) {
        return E_INVALIDARG;
    }
    BYTE* block = nullptr;
    ULONG size = 0;
    HRESULT hr = BuildVideoInfoBlock(pType, scaleAspect, true, &block, &size);
    if (SUCCEEDED(hr)) {
        ReplaceBlock(pType, block, size, FORMAT_VideoInfo);
    }
    return hr;
}

HRESULT CopyAsVideoInfo(const AM_MEDIA_TYPE* pSource, CMediaType* pDestination, BOOL scaleAspect)
{
    if (!pSource || !pDestination) {
        return E_POINTER;
    }
    // The conversion runs on a local copy, so the destination is not touched until it has
    // succeeded.
    CMediaType copy;
    HRESULT hr = copy.Set(*pSource);
    if (SUCCEEDED(hr)) {
        hr = ConvertToVideoInfo(&copy, scaleAspect);
    }
    if (SUCCEEDED(hr)) {
        hr = pDestination->Set(copy);
    }
    return hr;
}

HRESULT ConvertToVideoInfo2(AM_MEDIA_TYPE* pType)
{
    if (!pType) {
        return E_POINTER;
    }
    // An MPEG-2 type is left as it is, format type included, because its block already begins with
    // the wanted header. Callers must not expect FORMAT_VideoInfo2 after every success.
    if (pType->formattype == FORMAT_VideoInfo2 || pType->formattype == FORMAT_MPEG2Video) {
        return S_OK;
    }
    bool grey = pType->formattype == FORMAT_KGRYVideoInfo;
    if ((!grey && pType->formattype != FORMAT_VideoInfo) || !pType->pbFormat ||
        pType->cbFormat < (grey ? 144u : sizeof(VIDEOINFOHEADER))) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    // Both pointers lead into the old block, which therefore has to live until the last copy below
    // is done.
    const VIDEOINFOHEADER& in = *AsVideoInfo(pType);
    const BYTE* behind = pType->pbFormat + sizeof(VIDEOINFOHEADER);
    ULONG available = pType->cbFormat - sizeof(VIDEOINFOHEADER);
    // What follows the new header: everything behind a VIDEOINFOHEADER; for the grey block its header's extra
    // bytes and a palette, as far as the block holds them.
    ULONG extra = available, palette = 0;
    if (grey) {
        ULONG wanted = in.bmiHeader.biSize > 40 ? in.bmiHeader.biSize - 40 : 0;
        extra = wanted < available ? wanted : available;
        DWORD entries = 0;
        if (FindPalette(pType->pbFormat, pType->cbFormat, 48, &entries)) {
            palette = 4 * entries;
        }
    }
    ULONG needed = sizeof(VIDEOINFOHEADER2) + extra + palette;
    // A plain block grows by 24, the difference between the headers of 112 and 88 bytes, which is
    // exactly what is needed. A grey block of 144 bytes starts from 112; with a biSize of 84 it
    // needs 112 + 44 = 156 and is raised to that.
    ULONG size = grey ? pType->cbFormat - 32 : pType->cbFormat + 24;
    if (size < needed) {
        size = needed;
    }
    BYTE* block = static_cast<BYTE*>(OsTaskMemAlloc(size));
    if (!block) {
        return E_OUTOFMEMORY;
    }
    std::memset(block, 0, size);
    ConvertVideoInfoHeader(in, reinterpret_cast<VIDEOINFOHEADER2*>(block));
    std::memcpy(block + sizeof(VIDEOINFOHEADER2), behind, extra);
    if (palette) {
        // The source palette starts behind the whole bitmap header, at 48 + biSize; in the new
        // block it follows the extra bytes.
        std::memcpy(block + sizeof(VIDEOINFOHEADER2) + extra, pType->pbFormat + 48 + in.bmiHeader.biSize,
                    palette);
    }
    ReplaceBlock(pType, block, size, FORMAT_VideoInfo2);
    return S_OK;
}

// The checks are made one by one so that a missing block, an unknown format type and a short block
// return different errors. The outputs are optional and stay unwritten on failure.
HRESULT GetVideoSizeAndAspect(const AM_MEDIA_TYPE* pType, int* pWidth, int* pHeight, int* pAspectX,
                              int* pAspectY)
{
    if (!pType || !pType->pbFormat) {
        return E_UNEXPECTED;
    }
    const VideoLayout* layout = FindVideoLayout(pType->formattype);
    if (!layout) {
        return E_INVALIDARG;
    }
    if (pType->cbFormat < layout->minimumForHeader) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    const BITMAPINFOHEADER& h = HeaderOf(pType, layout);
    // Without aspect fields the size is the aspect, and here it keeps its sign: a height of -480
    // also gives an aspect Y of -480.
    int x = h.biWidth, y = h.biHeight;
    if (layout->isVideoInfo2) {
        x = static_cast<int>(AsVideoInfo2(pType)->dwPictAspectRatioX);
        y = static_cast<int>(AsVideoInfo2(pType)->dwPictAspectRatioY);
    }
    if (pWidth) {
        *pWidth = h.biWidth;
    }
    if (pHeight) {
        *pHeight = h.biHeight;
    }
    if (pAspectX) {
        *pAspectX = x;
    }
    if (pAspectY) {
        *pAspectY = y;
    }
    return S_OK;
}

BOOL GetVideoRects(const AM_MEDIA_TYPE* pType, RECT* pSource, RECT* pTarget)
{
    // Both outputs are written in any case, as empty rectangles when the type has none to read.
    RECT source{}, target{};
    const VideoLayout* layout = FindReadableLayout(pType, true);
    BOOL result = FALSE;
    if (layout && pType->formattype != FORMAT_MPEGVideo) {
        source = Common(pType)->rcSource;
        target = Common(pType)->rcTarget;
        const BITMAPINFOHEADER& h = HeaderOf(pType, layout);
        result = !IsFullFrameOrEmpty(source, h.biWidth, h.biHeight) ||
                 !IsFullFrameOrEmpty(target, h.biWidth, h.biHeight);
    }
    if (pSource) {
        *pSource = source;
    }
    if (pTarget) {
        *pTarget = target;
    }
    return result;
}

LONGLONG GetAvgTimePerFrame(const AM_MEDIA_TYPE* pType)
{
    // The default replaces an unreadable block, not a stored 0, which is returned as it is and
    // which GetFrameRate turns into infinity.
    return FindReadableLayout(pType, false) ? Common(pType)->AvgTimePerFrame : DEFAULT_AVG_TIME_PER_FRAME;
}

double GetFrameRate(const AM_MEDIA_TYPE* pType)
{
    LONGLONG time = GetAvgTimePerFrame(pType);
    return time == 0 ? std::numeric_limits<double>::infinity() : 10000000.0 / static_cast<double>(time);
}

HRESULT FillBufferBlack(const AM_MEDIA_TYPE* pType, BYTE* pBuffer, LONG length)
{
    if (!pType || !pBuffer) {
        return E_POINTER;
    }
    if (length <= 0) {
        return S_OK;
    }
    const GUID& subtype = pType->subtype;
    if (subtype == KSUBTYPE_YUY2) {
        // YUY2 alternates luma and chroma bytes, and black is 16 and 128. The bound i + 1 leaves
        // the last byte of an odd length untouched rather than writing past the end.
        for (LONG i = 0; i + 1 < length; i += 2) {
            pBuffer[i] = 0x10;
            pBuffer[i + 1] = 0x80;
        }
        return S_OK;
    }
    if (subtype == KSUBTYPE_YV12 || subtype == KSUBTYPE_I420 || subtype == KSUBTYPE_IYUV ||
        subtype == KSUBTYPE_NV12) {
        const BITMAPINFOHEADER* h = GetBitmapInfoHeader(pType);
        long long luma = -1, chroma = 0, plane = 0;
        if (h) {
            long long width = h->biWidth < 0 ? 0 : h->biWidth, height = Magnitude(h->biHeight);
            luma = width * height;
            // Chroma is halved in both directions and rounded up: 5 by 3 has 15 luma bytes and two
            // planes of 3 × 2 = 6. The order of the planes, or their interleaving in NV12, does
            // not matter, since both get 128.
            plane = (width + 1) / 2 * ((height + 1) / 2);
            chroma = 2 * plane;
        }
        if (!h || length < luma + chroma) {
            if (h) {
                TracePrintf("\nVSync: warning! ActualLength=%d < (ySize=%d) + (uvSize=%d) * 2)",
                            static_cast<int>(length), static_cast<int>(luma), static_cast<int>(plane));
            }
            // Without a header, or with a buffer too short for the picture, the length is split in
            // the 4:2:0 ratio of two to one: 100 bytes give 66 luma and 34 chroma. The sum cannot
            // exceed the length.
            luma = 2LL * length / 3;
            chroma = (length - luma) / 2 * 2;
        }
        std::memset(pBuffer, 16, static_cast<size_t>(luma));
        std::memset(pBuffer + luma, 128, static_cast<size_t>(chroma));
        return S_OK;
    }
    // The remaining subtypes are filled with zeros, which is black in RGB.
    std::memset(pBuffer, 0, static_cast<size_t>(length));
    return S_OK;
}

HRESULT FillSampleBlack(const AM_MEDIA_TYPE* pType, IMediaSample* pSample)
{
    if (!pSample) {
        return E_POINTER;
    }
    BYTE* buffer = nullptr;
    HRESULT hr = pSample->GetPointer(&buffer);
    if (FAILED(hr)) {
        return hr;
    }
    // Never past the sample's buffer, whatever length it reports as used.
    LONG length = pSample->GetActualDataLength();
    LONG size = pSample->GetSize();
    return FillBufferBlack(pType, buffer, length < size ? length : size);
}

// The first four bytes differ from subtype to subtype, so the kind is decided by the twelve behind
// them.
int GetSubtypeGuidKind(const GUID& guid)
{
    static const BYTE kFourccTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                         0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&guid) + 4;
    if (std::memcmp(bytes, kFourccTail, 12) == 0) {
        return 0;
    }
    return std::memcmp(bytes, "ISOMEDIATYPE", 12) == 0 ? 1 : 2;
}

BOOL HasSquarePixels(const AM_MEDIA_TYPE* pType)
{
    if (!pType) {
        return FALSE;
    }
    // This layout cannot state an aspect, so the answer is TRUE without a look at the block.
    // Formats outside the two VIDEOINFOHEADER2 layouts give FALSE.
    if (pType->formattype == FORMAT_VideoInfo) {
        return TRUE;
    }
    return IsVideoInfo2Layout(pType) && HasSquarePixelsVideoInfo2(pType);
}
