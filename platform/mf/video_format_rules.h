// What the media-type conversions know of video subtypes, frame rates and interlacing, shared by both
// directions.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <mfapi.h>

// In a namespace of their own: the common library has a video-format layout of another meaning.
namespace mf_types {

// How an uncompressed subtype stores its pictures.
struct VideoLayout {
    WORD bitCount;       // biBitCount
    LONG bytesPerPixel;  // of the first plane: a row of it is biWidth × this many bytes
    bool rgb;            // BI_RGB; bottom-up unless biHeight is negative
    bool planar420;      // two further planes of a quarter each
};

// The longest side that the conversions accept: far above any picture, and low enough that no stride or image
// size computed from it overflows.
constexpr LONG MAX_PICTURE_SIDE = 1 << 24;

// The layout of a DirectShow subtype, or null for a compressed or unknown one.
const VideoLayout* FindVideoLayout(REFGUID amSubtype);
DWORD GetImageSize(const VideoLayout& layout, LONG width, LONG height);

// Media Foundation names RGB formats by Direct3D format numbers, DirectShow by GUIDs of their own; every
// other subtype is the same GUID on both sides.
GUID ToAMSubtype(REFGUID mfSubtype);
GUID ToMFSubtype(REFGUID amSubtype);
// {FourCC-0000-0010-8000-00AA00389B71}
bool IsFourCCSubtype(REFGUID subtype);

// Frame time in 100 ns units, rounded to the nearest; 0 for a rate of 0.
LONGLONG FrameRateToAvgTimePerFrame(UINT32 numerator, UINT32 denominator);
// The standard rates (30000/1001 and the like) come back exactly; others as 10,000,000 / time, reduced.
void AvgTimePerFrameToFrameRate(LONGLONG avgTimePerFrame, UINT32* numerator, UINT32* denominator);

DWORD InterlaceModeToFlags(UINT32 mode);  // MFVideoInterlaceMode to AMINTERLACE_* flags
UINT32 InterlaceFlagsToMode(DWORD flags);

}  // namespace mf_types
