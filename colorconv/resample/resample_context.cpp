/*
 * Builds, runs and frees the record that scales one plane. CreateResampleContext checks the
 * geometry and the mode, copies them into a zeroed record and lets the mode's set-up, if it has
 * one, prepare the rest; ResamplePicture then picks the scaler from the stored mode, and
 * FreeResampleContext gives everything back. Equal sizes take a path of their own through both: no
 * tables are built and the picture is copied. bReady links the two calls, since a scaler runs only
 * once it is set.
 */
#include "colorconv/resample/resample_context.h"

#include "colorconv/resample/resample_modes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool IsPacked411OrV210(eVIDEOFORMAT format)
{
    return format == VIDEOFORMAT_Y41P || format == VIDEOFORMAT_IY41 || format == VIDEOFORMAT_IYU1 ||
           format == VIDEOFORMAT_V210;
}

// Whether a mode scales pixels of this depth and format without overrunning its rows, leaving them unwritten
// or mixing their bits. Modes 1, 2 and 4 work on whole bytes (mode 1 also on 12-bit grey); mode 4 knows 1, 3
// and 4 bytes and the 16-bit RGB formats. Mode 2 filters each byte as a sample of its own, which the bytes of
// a 16-bit pixel (RGB565 and RGB555 fields, a little-endian grey level) are not. Mode 0 takes every depth,
// and writes no pixels of its own at depths it does not know.
bool ModeTakes(unsigned mode, int bits, eVIDEOFORMAT format)
{
    if (mode == RESAMPLE_NEAREST) {
        return true;
    }
    if (IsPacked411OrV210(format) || bits < 8 || bits > 64) {
        return false;
    }
    if (bits % 8 != 0 && !(mode == RESAMPLE_STEPPING && format == VIDEOFORMAT_KGRY12 && bits == 12)) {
        return false;
    }
    if (mode == RESAMPLE_SPLINE) {
        return bits == 8 || bits == 24 || bits == 32 ||
               (bits == 16 && (format == VIDEOFORMAT_RGB555 || format == VIDEOFORMAT_RGB565));
    }
    // Numbers that are no mode can pass here, such as 3 at 24 bits; the switch in
    // CreateResampleContext turns them away.
    return mode != RESAMPLE_FILTER || bits != 16;
}

template <class T>
T** AllocTable(int rows)
{
    // Zeroed row pointers let FreeTable run on a table whose rows were filled only in part or not
    // at all.
    return static_cast<T**>(calloc(rows, sizeof(T*)));
}

template <class T>
void FreeTable(T** table, int rows)
{
    if (table) {
        for (int i = 0; i < rows; ++i) {
            free(table[i]);
        }
        free(table);
    }
}

void CopyPicture(const uint8_t* pSrc, uint8_t* pDst, const RESAMPLE_CONTEXT* c)
{
    const int rowBytes = RowBytes(c->eFormat, c->nBitsPerPixel, c->nSrcWidth);
    // A pitch shorter than the row limits the copy, so that no row runs into the next: pitches of
    // -32 and 16 with 24-byte rows give 16.
    const int n = std::min({std::abs(c->nSrcPitch), std::abs(c->nDstPitch), rowBytes});
    // One block is right only when both pictures run downwards without gaps; otherwise the bytes
    // between rows would be overwritten too.
    if (c->nSrcPitch > 0 && c->nSrcPitch == c->nDstPitch && c->nSrcPitch == n) {
        memcpy(pDst, pSrc, static_cast<size_t>(n) * c->nSrcHeight);
        return;
    }
    for (int r = 0; r < c->nSrcHeight; ++r) {
        memcpy(RowAt(pDst, r, c->nDstPitch), RowAt(pSrc, r, c->nSrcPitch), n);
    }
}

}  // namespace

int RowBytes(eVIDEOFORMAT format, int bitsPerPixel, int width)
{
    // 64 bits keep the products below from overflowing; a size too large for int is cut to the
    // largest int on return.
    const long long w = width;
    long long n;
    switch (format) {
    // Packed formats round up to whole groups: 7 pixels of V210 take two groups of 6, or 32 bytes.
    case VIDEOFORMAT_V210: n = (w + 5) / 6 * 16; break;
    case VIDEOFORMAT_Y41P:
    case VIDEOFORMAT_IY41: n = (w + 7) / 8 * 12; break;
    case VIDEOFORMAT_IYU1: n = (w + 3) / 4 * 6; break;
    // A part of a byte counts as a whole one: 3 pixels of 12 bits are 36 bits, so 5 bytes.
    default: n = (w * std::max(bitsPerPixel, 0) + 7) / 8; break;
    }
    return static_cast<int>(std::min<long long>(n, 0x7FFFFFFF));
}

int CreateResampleContext(RESAMPLE_CONTEXT** ppContext, int dstWidth, int dstHeight, int bitsPerPixel,
                          int srcWidth, int srcHeight, int srcPitch, int dstPitch, eVIDEOFORMAT format,
                          unsigned mode)
{
    if (!ppContext) {
        return RESAMPLE_E_POINTER;
    }
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) {
        return RESAMPLE_E_INVALIDARG;
    }
    // A YUY2 row is whole two-pixel groups.
    if (format == VIDEOFORMAT_YUY2 && ((srcWidth | dstWidth) & 1)) {
        return RESAMPLE_E_INVALIDARG;
    }
    // Equal sizes are only copied, so any mode and depth will do.
    const bool equal = dstWidth == srcWidth && dstHeight == srcHeight;
    if (!equal && !ModeTakes(mode, bitsPerPixel, format)) {
        return RESAMPLE_E_INVALIDARG;
    }

    // The record goes to the caller before the tables are built, so that a failure further down
    // leaves FreeResampleContext something to free; calloc keeps each pointer in it null until it
    // is filled.
    auto* c = static_cast<RESAMPLE_CONTEXT*>(calloc(1, sizeof(RESAMPLE_CONTEXT)));
    *ppContext = c;
    if (!c) {
        return RESAMPLE_E_OUTOFMEMORY;
    }
    c->nSrcPitch = srcPitch;
    c->nDstPitch = dstPitch;
    c->eFormat = format;
    c->nSrcWidth = srcWidth;
    c->nSrcHeight = srcHeight;
    c->nDstWidth = dstWidth;
    c->nDstHeight = dstHeight;
    c->nBitsPerPixel = bitsPerPixel;
    // bReady stays 0 here, which ResamplePicture allows for by comparing the sizes before it looks
    // at bReady.
    if (equal) {
        return RESAMPLE_OK;
    }

    c->ppInterpX = AllocTable<int>(kInterpRows);
    c->ppInterpY = AllocTable<int>(kInterpRows);
    c->ppWeightY = AllocTable<uint8_t>(kProductRows);
    c->ppWeightX = AllocTable<uint8_t>(kProductRows);
    c->ppCarryY = AllocTable<uint8_t>(kProductRows);
    c->ppCarryX = AllocTable<uint8_t>(kProductRows);
    if (!c->ppInterpX || !c->ppInterpY || !c->ppWeightY || !c->ppWeightX || !c->ppCarryY || !c->ppCarryX) {
        return RESAMPLE_E_OUTOFMEMORY;
    }
    c->nMode = mode;
    c->bReady = 0;

    int result = RESAMPLE_OK;
    switch (mode) {
    case RESAMPLE_NEAREST:
    case RESAMPLE_SPLINE: break;
    case RESAMPLE_STEPPING: result = SetupStepping(c); break;
    case RESAMPLE_FILTER:
        result = SetupFilter(c, dstWidth, dstHeight, bitsPerPixel, srcWidth, srcHeight);
        break;
    default: return RESAMPLE_E_INVALIDARG;
    }
    if (result != RESAMPLE_OK) {
        return result;
    }
    c->bReady = 1;
    return RESAMPLE_OK;
}

int ResamplePicture(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c)
{
    if (!pSrc || !pDst || !c) {
        return RESAMPLE_E_POINTER;
    }
    if (c->nSrcWidth == c->nDstWidth && c->nSrcHeight == c->nDstHeight) {
        CopyPicture(pSrc, pDst, c);
        return RESAMPLE_OK;
    }
    if (!c->bReady) {
        return RESAMPLE_E_POINTER;
    }
    switch (c->nMode) {
    case RESAMPLE_NEAREST:
        ResampleNearest(pSrc, c->nSrcWidth, c->nSrcHeight, c->nBitsPerPixel, c->nSrcPitch, pDst, c->nDstWidth,
                        c->nDstHeight, c->nDstPitch, c->eFormat);
        return RESAMPLE_OK;
    case RESAMPLE_STEPPING: ResampleStepping(pSrc, pDst, c); return RESAMPLE_OK;
    case RESAMPLE_FILTER: ResampleFilter(pSrc, pDst, c); return RESAMPLE_OK;
    case RESAMPLE_SPLINE:
        return FAILED(ResampleSpline(pSrc, c->nSrcWidth, c->nSrcHeight, c->nBitsPerPixel, c->nSrcPitch, pDst,
                                     c->nDstWidth, c->nDstHeight, c->nDstPitch, c->eFormat))
                   ? RESAMPLE_E_OUTOFMEMORY
                   : RESAMPLE_OK;
    default: return RESAMPLE_E_INVALIDARG;
    }
}

int FreeResampleContext(RESAMPLE_CONTEXT* c)
{
    if (!c) {
        return RESAMPLE_E_POINTER;
    }
    // The row counts must match those given to AllocTable.
    FreeTable(c->ppInterpX, kInterpRows);
    FreeTable(c->ppInterpY, kInterpRows);
    FreeTable(c->ppWeightY, kProductRows);
    FreeTable(c->ppWeightX, kProductRows);
    FreeTable(c->ppCarryY, kProductRows);
    FreeTable(c->ppCarryX, kProductRows);
    // free accepts null, so members that the mode did not use need no test.
    free(c->pIndexX);
    free(c->pIndexY);
    free(c->pRowA);
    free(c->pRowB);
    free(c->pCarryWeightX);
    free(c->pCarryWeightY);
    free(c->pAccum);
    free(c->pOutRow);
    free(c->pSrcBlock);
    free(c->pYuvScratch);
    free(c);
    return RESAMPLE_OK;
}
