// The video-format index: one small number per uncompressed video format, and the properties that the
// converter and the engine take from it (bits per pixel, compression code, planarity, chroma granularity,
// stride and image size, subtype). Pure functions of their arguments; any thread.
#pragma once

#include <windows.h>

#include <dshow.h>

enum eVIDEOFORMAT : int {
    VIDEOFORMAT_RGB32 = 0,
    VIDEOFORMAT_ARGB32 = 1,
    VIDEOFORMAT_RGB24 = 2,
    VIDEOFORMAT_RGB555 = 3,
    VIDEOFORMAT_RGB565 = 4,
    VIDEOFORMAT_GRAY8 = 5,
    VIDEOFORMAT_PAL8 = 6,
    VIDEOFORMAT_GRAY4 = 7,
    VIDEOFORMAT_PAL4 = 8,
    VIDEOFORMAT_GRAY1 = 9,
    VIDEOFORMAT_PAL1 = 10,
    VIDEOFORMAT_KGRY12 = 11,
    VIDEOFORMAT_KGRY16 = 12,
    VIDEOFORMAT_YUY2 = 13,
    VIDEOFORMAT_UYVY = 14,
    VIDEOFORMAT_YV12 = 15,
    VIDEOFORMAT_YVYU = 16,
    VIDEOFORMAT_IYU2 = 17,
    VIDEOFORMAT_IYU1 = 18,
    VIDEOFORMAT_Y41P = 19,
    VIDEOFORMAT_YVU9 = 20,
    VIDEOFORMAT_IY41 = 21,
    VIDEOFORMAT_IUYV = 22,
    VIDEOFORMAT_I420 = 23,
    VIDEOFORMAT_IYUV = 24,
    VIDEOFORMAT_V210 = 25,
    VIDEOFORMAT_NV12 = 26,
    VIDEOFORMAT_Y800 = 27,
    VIDEOFORMAT_P010 = 28,
    VIDEOFORMAT_UNKNOWN = 29,
};
static_assert(sizeof(eVIDEOFORMAT) == 4);

// Bits per pixel, biCompression and planarity. VFW_E_INVALID_MEDIA_TYPE for VIDEOFORMAT_UNKNOWN and anything
// above it (the planar flag is then 0). Any output may be null.
HRESULT GetVideoFormatBits(eVIDEOFORMAT format, WORD* pBits, DWORD* pCompression, BOOL* pPlanar);

// The picture's granularity in pixels (1, 1 for values not listed); returns the format.
eVIDEOFORMAT GetVideoFormatGranularity(eVIDEOFORMAT format, int* pHorizontal, int* pVertical);

// Stride and image size of a picture (the height taken as its magnitude). FALSE when the image size does not
// fit 32 bits (the outputs are then 0). pSize may be null.
BOOL ComputeStrideAndSize(eVIDEOFORMAT format, int width, int height, int bits, BOOL planar, int* pStride,
                          int* pSize);
int ComputeStride(eVIDEOFORMAT format, int width, int bits, BOOL planar);
HRESULT GetStrideAndSize(eVIDEOFORMAT format, int width, int height, int* pStride, int* pSize);

// The size aligned to the granularity (rounded up or down), with its stride, image size, bits and
// compression. E_INVALIDARG when an aligned side is 0, the format has no bits or the size does not fit.
HRESULT GetVideoFormatLayout(eVIDEOFORMAT format, int width, int height, BOOL roundUp, int* pAlignedWidth,
                             int* pAlignedHeight, int* pStride, int* pSize, WORD* pBits, DWORD* pCompression);

GUID GetVideoFormatSubtype(eVIDEOFORMAT format);
eVIDEOFORMAT GetVideoFormatId(const AM_MEDIA_TYPE* pType);

// Whether a palette inside the format block follows the bitmap header and holds only greys in ascending
// order.
BOOL HasGreyPalette(const AM_MEDIA_TYPE* pType);

// The format, the bitmap's width and height (with its sign), stride and image size of a video type.
HRESULT GetMediaTypeLayout(const AM_MEDIA_TYPE* pType, eVIDEOFORMAT* pFormat, int* pWidth, int* pHeight,
                           int* pStride, int* pSize);

// Lays out a VIDEOINFOHEADER or VIDEOINFOHEADER2 block (the type's current format type) for the format and
// size.
HRESULT BuildVideoMediaType(AM_MEDIA_TYPE* pType, const GUID& subtype, int width, int height,
                            LONGLONG avgTimePerFrame, eVIDEOFORMAT format);
