/*
 * Locates the bitmap header and the palette inside a video format block, with the block's length
 * checked before anything in it is read. A format type is looked up in a small table, whose offset
 * and minimum lengths then govern access. The pointers returned point into the caller's block and
 * live only as long as it does.
 */
#include "common/media/videolayout.h"

#include <cstddef>

#include "common/media/guids.h"
#include "common/media/mediacheck.h"

namespace {

const VideoLayout kLayouts[] = {
    {&FORMAT_VideoInfo, 48, 88, 88, false},       {&FORMAT_VideoInfo2, 72, 112, 112, true},
    {&FORMAT_MPEG2Video, 72, 132, 136, true},     {&FORMAT_MPEGVideo, 48, 96, 104, false},
    {&FORMAT_KGRYVideoInfo, 48, 144, 144, false},
};

// Ties the literal offsets and lengths in kLayouts to the SDK structures; a different packing
// would stop the build.
static_assert(sizeof(VIDEOINFOHEADER) == 88 && sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48 && offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);

}  // namespace

const VideoLayout* FindVideoLayout(const GUID& formatType)
{
    for (const VideoLayout& layout : kLayouts) {
        if (*layout.formatType == formatType) {
            return &layout;
        }
    }
    return nullptr;
}

const VideoLayout* FindReadableLayout(const AM_MEDIA_TYPE* pType, bool forCompare)
{
    if (!pType || !pType->pbFormat) {
        return nullptr;
    }
    const VideoLayout* layout = FindVideoLayout(pType->formattype);
    // An unknown format type and a short block give the same null, so callers cannot tell them
    // apart.
    if (!layout || pType->cbFormat < (forCompare ? layout->minimumForCompare : layout->minimumForHeader)) {
        return nullptr;
    }
    return layout;
}

BOOL IsVideoFormatType(const GUID& formatType)
{
    return FindVideoLayout(formatType) != nullptr;
}

BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* pType)
{
    const VideoLayout* layout = FindReadableLayout(pType, false);
    return layout ? reinterpret_cast<BITMAPINFOHEADER*>(pType->pbFormat + layout->headerOffset) : nullptr;
}

const RGBQUAD* FindPalette(const BYTE* block, ULONG blockSize, int headerOffset, DWORD* pCount)
{
    // The whole fixed header must lie inside the block before biBitCount and biSize are read.
    if (!block || blockSize < static_cast<ULONG>(headerOffset) + sizeof(BITMAPINFOHEADER)) {
        return nullptr;
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block + headerOffset);
    if (header->biBitCount > 8 || header->biSize < sizeof(BITMAPINFOHEADER)) {
        return nullptr;
    }
    const DWORD count = GetPaletteEntryCount(header);
    // Computed in 64 bits, as biSize comes from the block and could wrap a 32-bit sum. With 256
    // entries behind a 40-byte header at 48, the end is 1112.
    const unsigned long long end =
        static_cast<unsigned long long>(headerOffset) + ColourTableOffset(*header) + 4ull * count;
    if (end > blockSize) {
        return nullptr;
    }
    *pCount = count;
    return reinterpret_cast<const RGBQUAD*>(block + headerOffset + ColourTableOffset(*header));
}
