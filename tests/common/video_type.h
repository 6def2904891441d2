// Video media types for tests, whose format blocks live in the object (not on the task allocator), so that a
// test may shape a block freely, also shorter than its header.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <dvdmedia.h>

#include <cstring>
#include <vector>

#include "common/media/guids.h"

struct VideoType {
    AM_MEDIA_TYPE type{};
    std::vector<BYTE> block;

    // A VIDEOINFOHEADER (or VIDEOINFOHEADER2) type of one size, with `extra` zero bytes behind the header.
    VideoType(const GUID& subtype, DWORD compression, WORD bits, LONG width, LONG height,
              bool videoInfo2 = false, size_t extra = 0)
    {
        type.majortype = MEDIATYPE_Video;
        type.subtype = subtype;
        type.formattype = videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
        block.assign((videoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER)) + extra, 0);
        BITMAPINFOHEADER& h = Header();
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = bits;
        h.biCompression = compression;
        if (videoInfo2) {
            Info2().dwPictAspectRatioX = width;
            Info2().dwPictAspectRatioY = height < 0 ? -height : height;
        }
        Sync();
    }
    VideoType(const VideoType& other) : type(other.type), block(other.block) { Sync(); }
    VideoType& operator=(const VideoType&) = delete;

    void Sync()
    {
        type.cbFormat = static_cast<ULONG>(block.size());
        type.pbFormat = block.empty() ? nullptr : block.data();
    }
    void Resize(size_t size)
    {
        block.resize(size);
        Sync();
    }
    bool IsVideoInfo2() const
    {
        return type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video;
    }
    VIDEOINFOHEADER& Info() { return *reinterpret_cast<VIDEOINFOHEADER*>(block.data()); }
    VIDEOINFOHEADER2& Info2() { return *reinterpret_cast<VIDEOINFOHEADER2*>(block.data()); }
    BITMAPINFOHEADER& Header()
    {
        return *reinterpret_cast<BITMAPINFOHEADER*>(block.data() + (IsVideoInfo2() ? 72 : 48));
    }
    RGBQUAD* Palette() { return reinterpret_cast<RGBQUAD*>(&Header() + 1); }
    operator AM_MEDIA_TYPE*() { return &type; }
};
