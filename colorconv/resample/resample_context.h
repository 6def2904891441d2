// The resampling context: a plain record that scales one plane of pixels from one size to another without
// changing its format. It is built once for a pair of sizes, a depth, a format and a mode, holds every table
// and working row that its mode needs, and is then run on any number of pictures of that geometry. A context
// is used by one thread at a time: every run overwrites its working rows.
#pragma once

#include "common/media/videoformat.h"

#include <cstdint>

enum : int {
    RESAMPLE_OK = 1,
    RESAMPLE_E_OUTOFMEMORY = -1,
    RESAMPLE_E_INVALIDARG = -13,
    RESAMPLE_E_POINTER = -814,
};

enum : unsigned {
    RESAMPLE_NEAREST = 0,   // nearest neighbour
    RESAMPLE_STEPPING = 1,  // stepping, with pairwise means along an enlarged axis
    RESAMPLE_FILTER = 2,    // linear interpolation when enlarging, area coverage when reducing
    RESAMPLE_SPLINE = 4,    // cubic spline when enlarging, area average when reducing
};

// Rows of the mode-2 tables: products of a difference -255..255, and of a sample value 0..255.
inline constexpr int kInterpRows = 511;
inline constexpr int kProductRows = 256;

struct RESAMPLE_CONTEXT {
    int** ppInterpX;  // 511 rows: products of a difference -255..255 (row 255 + v) by each column's weight
    int** ppInterpY;
    uint8_t** ppWeightY;  // 256 rows: products of a value by each source row's, column's, destination
    uint8_t** ppWeightX;  // row's and column's weight
    uint8_t** ppCarryY;
    uint8_t** ppCarryX;
    int* pIndexX;  // knots of an interpolated axis, or span ends of a reduced one
    int* pIndexY;
    uint8_t* pRowA;
    uint8_t* pRowB;
    int* pCarryWeightX;
    int* pCarryWeightY;
    int* pAccum;
    int nSrcWidth;
    int nSrcHeight;
    int nDstWidth;
    int nDstHeight;
    int nBytesPerPixel;
    int nSrcPitch;
    int nDstPitch;
    int nBitsPerPixel;
    uint8_t* pOutRow;
    uint8_t* pSrcBlock;
    uint8_t HalfTable[512];  // entry j is j >> 1: entry a + b is the truncated mean of two bytes
    unsigned nMode;
    eVIDEOFORMAT eFormat;
    uint8_t bReady;
    uint8_t* pYuvScratch;
};

// Destination size first, then the depth, then the source size. On RESAMPLE_E_OUTOFMEMORY a partly built
// record may be left in *ppContext for FreeResampleContext.
int CreateResampleContext(RESAMPLE_CONTEXT** ppContext, int dstWidth, int dstHeight, int bitsPerPixel,
                          int srcWidth, int srcHeight, int srcPitch, int dstPitch, eVIDEOFORMAT format,
                          unsigned mode);
int ResamplePicture(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c);
int FreeResampleContext(RESAMPLE_CONTEXT* c);
