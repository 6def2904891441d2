// Mode 1: stepping. An enlarged or kept axis takes input i, or the truncated mean of inputs i and i + 1 where
// the position lies in the second half of the gap between them; a reduced axis picks inputs. Rows are
// processed horizontally once each and then stepped vertically by the same rule.
#include "colorconv/kernels/row_routines.h"
#include "colorconv/resample/resample_modes.h"
#include "colorconv/resample/stepper.h"
#include "colorconv/resample/stepping_pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The enlarging (or kept) rule along one row: the last output is the last input whole.
template <class P>
void ExpandRow(const P& p, uint8_t* out, const uint8_t* in, int inputs, int outputs, const uint8_t* half)
{
    Stepper step(inputs, outputs);
    const int halfway = outputs / 2;
    for (int x = 0; x < outputs - 1; ++x, step.Next()) {
        if (step.fraction >= halfway) {
            p.Mean(out, x, in, step.index, in, std::min(step.index + 1, inputs - 1), half);
        } else {
            p.Copy(out, x, in, step.index);
        }
    }
    p.Copy(out, outputs - 1, in, inputs - 1);
}

template <class P>
void PickRow(const P& p, uint8_t* out, const uint8_t* in, int inputs, int outputs)
{
    Stepper step(inputs, outputs);
    for (int x = 0; x < outputs; ++x, step.Next()) {
        p.Copy(out, x, in, step.index);
    }
}

template <class P>
void AverageRows(const P& p, uint8_t* out, const uint8_t* a, const uint8_t* b, int width, const uint8_t* half)
{
    for (int x = 0; x < width; ++x) {
        p.Mean(out, x, a, x, b, x, half);
    }
}

// One source row to one destination row, horizontally.
template <class P>
void ProcessRow(const P& p, const RESAMPLE_CONTEXT* c, const uint8_t* in, uint8_t* out)
{
    if (c->nDstWidth >= c->nSrcWidth) {
        ExpandRow(p, out, in, c->nSrcWidth, c->nDstWidth, c->HalfTable);
    } else {
        PickRow(p, out, in, c->nSrcWidth, c->nDstWidth);
    }
}

// A YUY2 row spread to three bytes per pixel, scaled there by `scale` (output, input), and packed again.
template <class Scale>
void ThroughIYU2(const RESAMPLE_CONTEXT* c, const uint8_t* in, uint8_t* out, Scale scale)
{
    uint8_t* unpacked = c->pYuvScratch;
    uint8_t* scaled = unpacked + 3 * static_cast<ptrdiff_t>(c->nSrcWidth);
    ConvertYUY2RowToIYU2(in, unpacked, c->nSrcWidth);
    scale(scaled, unpacked);
    ConvertIYU2RowToYUY2(scaled, out, c->nDstWidth);
}

struct Yuy2Rows {
    void operator()(const RESAMPLE_CONTEXT* c, const uint8_t* in, uint8_t* out) const
    {
        ThroughIYU2(c, in, out, [c](uint8_t* o, const uint8_t* i) { ProcessRow(BytePixels{3}, c, i, o); });
    }
};

template <class P>
struct PlainRows {
    P p;
    void operator()(const RESAMPLE_CONTEXT* c, const uint8_t* in, uint8_t* out) const
    {
        ProcessRow(p, c, in, out);
    }
};

// Height reduced or kept: each destination row is the processed source row that it steps onto.
template <class Rows>
void StepRows(const Rows& rows, int rowBytes, const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c)
{
    Stepper down(c->nSrcHeight, c->nDstHeight);
    rows(c, pSrc, c->pOutRow);
    int made = 0;
    for (int y = 0; y < c->nDstHeight; ++y, down.Next()) {
        if (down.index != made) {
            made = down.index;
            rows(c, RowAt(pSrc, made, c->nSrcPitch), c->pOutRow);
        }
        memcpy(RowAt(pDst, y, c->nDstPitch), c->pOutRow, rowBytes);
    }
}

// Height enlarged: the enlarging rule over processed rows; the mean of a pair is made once.
template <class Rows, class V>
void StepRowsEnlarged(const Rows& rows, const V& v, int rowBytes, const uint8_t* pSrc, uint8_t* pDst,
                      RESAMPLE_CONTEXT* c)
{
    const int inputs = c->nSrcHeight;
    const int outputs = c->nDstHeight;
    uint8_t* a = c->pRowA;  // processed row `current`
    uint8_t* b = c->pRowB;  // processed row current + 1, when haveB
    uint8_t* mean = c->pOutRow;
    rows(c, pSrc, a);
    int current = 0;
    bool haveB = false;
    bool haveMean = false;
    Stepper down(inputs, outputs);
    const int halfway = outputs / 2;
    for (int y = 0; y < outputs - 1; ++y, down.Next()) {
        if (down.index != current) {
            if (haveB && down.index == current + 1) {
                std::swap(a, b);
            } else {
                rows(c, RowAt(pSrc, down.index, c->nSrcPitch), a);
            }
            current = down.index;
            haveB = haveMean = false;
        }
        const uint8_t* out = a;
        if (down.fraction >= halfway && inputs > 1) {
            if (!haveB) {
                rows(c, RowAt(pSrc, std::min(current + 1, inputs - 1), c->nSrcPitch), b);
                haveB = true;
            }
            if (!haveMean) {
                AverageRows(v, mean, a, b, c->nDstWidth, c->HalfTable);
                haveMean = true;
            }
            out = mean;
        }
        memcpy(RowAt(pDst, y, c->nDstPitch), out, rowBytes);
    }
    const uint8_t* last = a;
    if (current != inputs - 1) {
        if (!(haveB && current + 1 == inputs - 1)) {
            rows(c, RowAt(pSrc, inputs - 1, c->nSrcPitch), b);
        }
        last = b;
    }
    memcpy(RowAt(pDst, outputs - 1, c->nDstPitch), last, rowBytes);
}

template <class Rows, class V>
void Run(const Rows& rows, const V& v, const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c)
{
    const int rowBytes = v.RowBytes(c->nDstWidth);
    if (c->nDstHeight > c->nSrcHeight) {
        StepRowsEnlarged(rows, v, rowBytes, pSrc, pDst, c);
    } else {
        StepRows(rows, rowBytes, pSrc, pDst, c);
    }
}

// Chooses the pixel layout of the context and runs `work` with its row routine and its row-mean layout.
template <class Work>
void WithLayout(const RESAMPLE_CONTEXT* c, Work&& work)
{
    const int n = c->nBytesPerPixel;
    if (n != 2) {
        work(PlainRows<BytePixels>{BytePixels{n}}, BytePixels{n});
        return;
    }
    switch (c->eFormat) {
    case VIDEOFORMAT_KGRY16: work(PlainRows<Gray16Pixels>{}, Gray16Pixels{}); break;
    case VIDEOFORMAT_KGRY12: work(PlainRows<Gray12Pixels>{}, Gray12Pixels{}); break;
    case VIDEOFORMAT_YUY2: work(Yuy2Rows{}, BytePixels{2}); break;
    case VIDEOFORMAT_RGB565: work(PlainRows<Rgb16Pixels<true>>{}, Rgb16Pixels<true>{}); break;
    default: work(PlainRows<Rgb16Pixels<false>>{}, Rgb16Pixels<false>{}); break;
    }
}

void RunStepping(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c)
{
    WithLayout(c, [&](const auto& rows, const auto& v) { Run(rows, v, pSrc, pDst, c); });
}

}  // namespace

int SetupStepping(RESAMPLE_CONTEXT* c)
{
    for (int j = 0; j < 511; ++j) {
        c->HalfTable[j] = static_cast<uint8_t>(j >> 1);
    }
    c->nBytesPerPixel = (c->nBitsPerPixel + 7) / 8;
    int rowBytes = 0;
    WithLayout(c, [&](const auto&, const auto& v) { rowBytes = v.RowBytes(c->nDstWidth); });
    c->pOutRow = static_cast<uint8_t*>(calloc(rowBytes, 1));
    if (!c->pOutRow) {
        return RESAMPLE_E_OUTOFMEMORY;
    }
    if (c->nDstHeight > c->nSrcHeight) {
        c->pRowA = static_cast<uint8_t*>(calloc(rowBytes, 1));
        c->pRowB = static_cast<uint8_t*>(calloc(rowBytes, 2));
        if (!c->pRowA || !c->pRowB) {
            return RESAMPLE_E_OUTOFMEMORY;
        }
    }
    if (c->eFormat == VIDEOFORMAT_YUY2 || c->eFormat == VIDEOFORMAT_UYVY) {
        c->pYuvScratch =
            static_cast<uint8_t*>(calloc(3 * static_cast<size_t>(c->nSrcWidth + c->nDstWidth), 1));
        if (!c->pYuvScratch) {
            return RESAMPLE_E_OUTOFMEMORY;
        }
    }
    return RESAMPLE_OK;
}

void StepEnlargeBoth(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c)
{
    RunStepping(pSrc, pDst, c);
}
void StepEnlargeHeight(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c)
{
    RunStepping(pSrc, pDst, c);
}

void PickRowYUY2(uint8_t* pOutRow, const uint8_t* pInRow, const RESAMPLE_CONTEXT* c)
{
    ThroughIYU2(c, pInRow, pOutRow, [c](uint8_t* o, const uint8_t* i) {
        PickRow(BytePixels{3}, o, i, c->nSrcWidth, c->nDstWidth);
    });
}

void ResampleStepping(const uint8_t* pSrc, uint8_t* pDst, RESAMPLE_CONTEXT* c)
{
    RunStepping(pSrc, pDst, c);
}
