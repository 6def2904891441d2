// Mode 0: the nearest source pixel for every destination pixel, for the depths whose values cannot be mixed.
#include "colorconv/resample/resample_modes.h"
#include "colorconv/resample/stepper.h"

#include <cstring>

namespace {

// Pixel layouts of mode 0: a pixel is read by its index and written by its position.
struct OneBit {
    // Copy only sets bits and never clears one, so the row has to start at zero; the unused low
    // bits of its last byte end up 0 as well.
    static void Begin(uint8_t* row, int bytes) { memset(row, 0, bytes); }
    static void Copy(uint8_t* dst, int x, const uint8_t* src, int i)
    {
        // The leftmost pixel is the highest bit: i = 10 reads bit 5 of byte 1.
        if ((src[i >> 3] >> (7 - (i & 7))) & 1) {
            dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
};

struct FourBits {
    static void Begin(uint8_t*, int) {}
    static void Copy(uint8_t* dst, int x, const uint8_t* src, int i)
    {
        // Even pixels lie in the high half of a byte, odd ones in the low half.
        const uint8_t nibble = (i & 1) ? (src[i >> 1] & 0x0F) : (src[i >> 1] >> 4);
        if (x & 1) {
            dst[x >> 1] |= nibble;
        } else {
            // The even pixel overwrites the whole byte and the odd one is then ORed in, so x must
            // run upwards; after an odd width the last low half is 0.
            dst[x >> 1] = static_cast<uint8_t>(nibble << 4);
        }
    }
};

template <int N>
struct WholeBytes {
    static void Begin(uint8_t*, int) {}
    static void Copy(uint8_t* dst, int x, const uint8_t* src, int i)
    {
        memcpy(dst + static_cast<ptrdiff_t>(x) * N, src + static_cast<ptrdiff_t>(i) * N, N);
    }
};

template <class Pixel>
void NearestRowOf(int dstRowBytes, const uint8_t* pSrcRow, uint8_t* pDstRow, int dstWidth, int wholeStep,
                  int remainderStep)
{
    Pixel::Begin(pDstRow, dstRowBytes);
    // i is the source pixel and r the part of a step not yet taken, in units of 1/dstWidth, so the
    // loop needs no division. With dstWidth 3, wholeStep 1 and remainderStep 2, the pixels read
    // are 0, 1 and 3.
    int i = 0;
    int r = 0;
    for (int x = 0; x < dstWidth; ++x) {
        Pixel::Copy(pDstRow, x, pSrcRow, i);
        i += wholeStep;
        r += remainderStep;
        if (r >= dstWidth) {
            r -= dstWidth;
            ++i;
        }
    }
}

}  // namespace

void NearestRow(int bitsPerPixel, int dstRowBytes, const uint8_t* pSrcRow, uint8_t* pDstRow, int dstWidth,
                int wholeStep, int remainderStep, BOOL /*enlarging*/)
{
    switch (bitsPerPixel) {
    case 1: NearestRowOf<OneBit>(dstRowBytes, pSrcRow, pDstRow, dstWidth, wholeStep, remainderStep); break;
    case 4: NearestRowOf<FourBits>(dstRowBytes, pSrcRow, pDstRow, dstWidth, wholeStep, remainderStep); break;
    case 8:
        NearestRowOf<WholeBytes<1>>(dstRowBytes, pSrcRow, pDstRow, dstWidth, wholeStep, remainderStep);
        break;
    case 16:
        NearestRowOf<WholeBytes<2>>(dstRowBytes, pSrcRow, pDstRow, dstWidth, wholeStep, remainderStep);
        break;
    case 24:
        NearestRowOf<WholeBytes<3>>(dstRowBytes, pSrcRow, pDstRow, dstWidth, wholeStep, remainderStep);
        break;
    case 32:
        NearestRowOf<WholeBytes<4>>(dstRowBytes, pSrcRow, pDstRow, dstWidth, wholeStep, remainderStep);
        break;
    default: break;  // no pixels of its own at other depths
    }
}

void ResampleNearest(const uint8_t* pSrc, int srcWidth, int srcHeight, int bitsPerPixel, int srcPitch,
                     uint8_t* pDst, int dstWidth, int dstHeight, int dstPitch, eVIDEOFORMAT format)
{
    const Stepper across(srcWidth, dstWidth);
    const BOOL enlarging = dstWidth > srcWidth;
    // Repeated rows copy only the pixels' bytes, so that a picture inside a letterbox keeps its border.
    const int dstRowBytes = RowBytes(format, bitsPerPixel, dstWidth);

    Stepper down(srcHeight, dstHeight);
    // Row 0 is scaled outside the loop, since the loop may copy the row above and row 0 has none.
    NearestRow(bitsPerPixel, dstRowBytes, pSrc, pDst, dstWidth, across.whole, across.remainder, enlarging);
    for (int y = 1; y < dstHeight; ++y) {
        const int previous = down.index;
        down.Next();
        uint8_t* pRow = RowAt(pDst, y, dstPitch);
        if (down.index != previous) {
            NearestRow(bitsPerPixel, dstRowBytes, RowAt(pSrc, down.index, srcPitch), pRow, dstWidth,
                       across.whole, across.remainder, enlarging);
        } else {
            // The same source row gives the same pixels, so the finished row above is copied
            // instead of scaled again; this needs the rows to be written in order of y. memmove,
            // unlike memcpy, also allows rows that overlap.
            memmove(pRow, RowAt(pDst, y - 1, dstPitch), dstRowBytes);
        }
    }
}
