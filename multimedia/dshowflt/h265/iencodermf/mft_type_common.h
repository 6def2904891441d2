// What the transform's input and output negotiation share: an owned DirectShow copy of a Media Foundation
// type, and the picture inside a type's bitmap. Used under the transform lock.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdlib>

#include "common/media/mediatype.h"

// An owned DirectShow copy of a Media Foundation type.
struct AmType : AM_MEDIA_TYPE {
    AmType() : AM_MEDIA_TYPE{} {}
    ~AmType()
    {
        if (pbFormat) {
            CoTaskMemFree(pbFormat);
        }
        if (pUnk) {
            pUnk->Release();
        }
    }
    AmType(const AmType&) = delete;
    AmType& operator=(const AmType&) = delete;
};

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
