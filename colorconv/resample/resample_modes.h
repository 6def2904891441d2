// The scalers of the four modes, run by ResamplePicture on a ready context, and the set-up that
// CreateResampleContext runs for mode 2. Internal to the resampler.
#pragma once

#include "colorconv/resample/resample_context.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Row r of a picture whose rows lie pitch bytes apart (the pitch may be negative).
inline const uint8_t* RowAt(const uint8_t* p, int r, int pitch)
{
    return p + static_cast<ptrdiff_t>(r) * pitch;
}
inline uint8_t* RowAt(uint8_t* p, int r, int pitch)
{
    return p + static_cast<ptrdiff_t>(r) * pitch;
}

// Bytes that the pixels of one row of `width` pixels occupy in the given format and depth.
int RowBytes(eVIDEOFORMAT format, int bitsPerPixel, int width);

// Mode 0.
void ResampleNearest(const uint8_t* pSrc, int srcWidth, int srcHeight, int bitsPerPixel, int srcPitch,
                     uint8_t* pDst, int dstWidth, int dstHeight, int dstPitch, eVIDEOFORMAT format);
void NearestRow(int bitsPerPixel, int dstRowBytes, const uint8_t* pSrcRow, uint8_t* pDstRow, int dstWidth,
                int wholeStep, int remainderStep, BOOL enlarging);

// Mode 1.
int SetupStepping(RESAMPLE_CONTEXT* c);
void ResampleStepping(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c);
void StepEnlargeBoth(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c);
void StepEnlargeHeight(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c);
// One YUY2 row picked to the context's destination width through its scratch row.
void PickRowYUY2(uint8_t* pOutRow, const uint8_t* pInRow, const RESAMPLE_CONTEXT* c);

// Mode 2: the set-up for any pair of sizes (both axes by their regimes, and the working rows of the run).
int SetupFilter(RESAMPLE_CONTEXT* c, int dstWidth, int dstHeight, int bitsPerPixel, int srcWidth,
                int srcHeight);
void ResampleFilter(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c);

// Mode 4: S_OK, or E_OUTOFMEMORY when its working rows cannot be had.
HRESULT ResampleSpline(const uint8_t* pSrc, int srcWidth, int srcHeight, int bitsPerPixel, int srcPitch,
                       uint8_t* pDst, int dstWidth, int dstHeight, int dstPitch, eVIDEOFORMAT format);
