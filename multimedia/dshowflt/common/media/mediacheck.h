// Checks and edits of video and audio media types: acceptance by subtype flags, palettes, frame times and
// aspects, visible sizes and strides, and the copying of sample properties. Every reader tests the format
// type and the block's size first. Any thread, one type at a time.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <dvdmedia.h>

// Subtype flags of CheckVideoType.
enum : DWORD {
    CHECK_GREY8 = 0x01,
    CHECK_RGB8 = 0x02,
    CHECK_RGB555 = 0x04,
    CHECK_RGB565 = 0x08,
    CHECK_RGB24 = 0x10,
    CHECK_RGB32 = 0x20,
    CHECK_YUY2 = 0x40,
    CHECK_UYVY = 0x80,
    CHECK_YV12 = 0x100,
    CHECK_KGRY12 = 0x200,
    CHECK_KGRY16 = 0x400,
    CHECK_YUYV = 0x800,
    CHECK_IYU2 = 0x1000,
    CHECK_ANY_AUDIO = 0x10000,
    CHECK_PCM = 0x20000,
};

// Flags of CopySampleProperties.
enum : DWORD {
    COPY_TIMES = 0x01,
    COPY_MEDIA_TIMES = 0x02,
    COPY_MEDIA_TYPE = 0x04,
    COPY_PREROLL = 0x08,
    COPY_DISCONTINUITY = 0x10,
    COPY_SYNC_POINT = 0x20,
    COPY_DATA = 0x40,
};

// A VIDEOINFOHEADER2 with room for a palette, as VIDEOINFO is for VIDEOINFOHEADER.
struct VIDEOINFO2 {
    VIDEOINFOHEADER2 hdr;
    RGBQUAD bmiColors[256];
};

// formatChoice 0: FORMAT_VideoInfo only, 1: FORMAT_VideoInfo2 only, else both.
HRESULT CheckVideoType(const AM_MEDIA_TYPE* pType, DWORD flags, int formatChoice);
HRESULT CheckAudioType(const AM_MEDIA_TYPE* pType, DWORD flags);
BOOL IsRgbSubtype(const AM_MEDIA_TYPE* pType);
BOOL IsBottomUpRgb(const AM_MEDIA_TYPE* pType);

HRESULT GetVideoInfoHeader(const AM_MEDIA_TYPE* pType, VIDEOINFO* pOut, BOOL copyPalette);
HRESULT GetVideoInfoHeader2(const AM_MEDIA_TYPE* pType, VIDEOINFO2* pOut, BOOL copyPalette);

// biClrUsed when 1 to 256, else 2^biBitCount.
DWORD GetPaletteEntryCount(const BITMAPINFOHEADER* pHeader);
// Where the colour table starts: biSize bytes behind the header's start (ColourTableOffset).
const RGBQUAD* GetColourTable(const BITMAPINFOHEADER* pHeader);
BOOL HasCompletePalette(const AM_MEDIA_TYPE* pType);
// The palette inside the format block, or null.
const RGBQUAD* GetPalette(const AM_MEDIA_TYPE* pType);
HRESULT CopyPalette(AM_MEDIA_TYPE* pTo, const AM_MEDIA_TYPE* pFrom);
// The grey-palette test on a header at the start of a block of blockSize bytes.
BOOL HasGreyPaletteVih(const VIDEOINFOHEADER* pHeader, ULONG blockSize);
BOOL HasGreyPaletteVih2(const VIDEOINFOHEADER2* pHeader, ULONG blockSize);

HRESULT SetAvgTimePerFrame(AM_MEDIA_TYPE* pType, LONGLONG avgTimePerFrame);
// 333667 (a rounded 29.97 frames per second) becomes 333666.
BOOL FixNtscFrameTime(AM_MEDIA_TYPE* pType);
HRESULT SetPictureAspect(AM_MEDIA_TYPE* pType, int x, int y);
HRESULT AdaptToPictureAspect(AM_MEDIA_TYPE* pType, const AM_MEDIA_TYPE* pVideoInfo2);

void GetVisibleSize(const RECT* pRect, int width, int height, int* pWidth, int* pHeight);
HRESULT GetVisibleSizeAndStride(const AM_MEDIA_TYPE* pType, int* pWidth, int* pHeight, int* pStride,
                                int* pFrameHeight);

HRESULT CopySampleProperties(IMediaSample* pSource, IMediaSample* pTarget, DWORD flags);
// 'V' video, 'A' audio, 'C' line-21 data, 'S' subtitles, '?' otherwise.
char GetMajorTypeLetter(const GUID& majorType);
