// Where the bitmap header lies in each video format block, and how long a block must be before it is read.
// Every reader of a format block goes through these. Any thread.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <dvdmedia.h>

struct VideoLayout {
    const GUID* formatType;
    int headerOffset;         // of the BITMAPINFOHEADER: 48 (VIDEOINFOHEADER) or 72 (VIDEOINFOHEADER2)
    ULONG minimumForHeader;   // the block size that GetBitmapInfoHeader needs
    ULONG minimumForCompare;  // the block size that the comparison needs
    bool isVideoInfo2;
};

// The layout of a video format type, or null for any other.
const VideoLayout* FindVideoLayout(const GUID& formatType);

// The layout of a type whose block is at least `minimum` bytes long (null otherwise).
const VideoLayout* FindReadableLayout(const AM_MEDIA_TYPE* pType, bool forCompare);

BOOL IsVideoFormatType(const GUID& formatType);

// The bitmap header inside a video format block; null for other format types and for blocks shorter than the
// layout's minimum.
BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* pType);

// Where a colour table starts: behind the biSize bytes of its bitmap header, as in a BITMAPINFO. Every reader
// and writer of a palette takes its place from here.
inline ULONG ColourTableOffset(const BITMAPINFOHEADER& header)
{
    return header.biSize > sizeof(BITMAPINFOHEADER) ? header.biSize : sizeof(BITMAPINFOHEADER);
}

// The colour table behind a bitmap header that starts `headerOffset` bytes into a block of `blockSize` bytes:
// its address and entry count (GetPaletteEntryCount), or null when the header has no palette, is shorter than
// 40 bytes or the block does not hold all of the table.
const RGBQUAD* FindPalette(const BYTE* block, ULONG blockSize, int headerOffset, DWORD* pCount);

// |value| for a bitmap header's height, in 64 bits so that -2^31 has one too.
inline long long Magnitude(LONG value)
{
    return value < 0 ? -static_cast<long long>(value) : value;
}

// A rectangle of a video header that says nothing of its own: empty, or the whole width x |height| picture.
inline bool IsFullFrameOrEmpty(const RECT& r, LONG width, LONG height)
{
    const bool empty = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    const bool full = r.left == 0 && r.top == 0 && r.right == width && r.bottom == Magnitude(height);
    return empty || full;
}

inline const VIDEOINFOHEADER* AsVideoInfo(const AM_MEDIA_TYPE* pType)
{
    return reinterpret_cast<const VIDEOINFOHEADER*>(pType->pbFormat);
}

inline const VIDEOINFOHEADER2* AsVideoInfo2(const AM_MEDIA_TYPE* pType)
{
    return reinterpret_cast<const VIDEOINFOHEADER2*>(pType->pbFormat);
}
