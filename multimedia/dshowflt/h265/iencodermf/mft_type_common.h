// What the transform's input and output negotiation share: the picture inside a type's bitmap and the size of
// an output sample. Used under the transform lock.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdlib>

#include "common/media/mediatype.h"
#include "common/media/videolayout.h"

// The picture inside the bitmap: rcSource when it is set, else the bitmap.
inline void PictureSize(const AM_MEDIA_TYPE& type, const BITMAPINFOHEADER& bih, LONG* pWidth, LONG* pHeight)
{
    RECT source{}, target{};
    GetVideoRects(&type, &source, &target);
    if (source.right - source.left > 0 && source.bottom - source.top > 0) {
        *pWidth = source.right - source.left;
        *pHeight = source.bottom - source.top;
    } else {
        *pWidth = bih.biWidth;
        *pHeight = std::abs(bih.biHeight);
    }
}

// The size of the output samples that the host provides: three bytes for each pixel of the type's bitmap, far
// above any encoded picture. 0 without a bitmap or beyond 32 bits.
inline DWORD OutputSampleSize(const AM_MEDIA_TYPE& type)
{
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&type);
    if (!bih) {
        return 0;
    }
    const ULONGLONG size = static_cast<ULONGLONG>(std::llabs(bih->biWidth)) * std::llabs(bih->biHeight) * 3;
    return size <= MAXDWORD ? static_cast<DWORD>(size) : 0;
}
