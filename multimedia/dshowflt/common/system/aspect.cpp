/*
 * Converts between picture, pixel and coded MPEG aspect ratios in integer arithmetic. Products
 * that may pass 32 bits are formed in 64 bits, or left to KMulDiv, and the wide results are
 * clamped back to int. The scaling functions enlarge one side and keep the other.
 */
#include "common/system/aspect.h"

#include <climits>

#include "common/system/muldiv.h"

namespace {

// MPEG-2 display aspects for codes 2, 3 and 4.
const int kMpeg2Aspects[3][2] = {{4, 3}, {16, 9}, {221, 100}};

// MPEG-1 pixel shapes for codes 1 to 14, as height per 10000 of width.
const int kMpeg1PelAspects[14] = {10000, 6735, 7031,  7615,  8055,  8437,  8935,
                                  9375,  9815, 10255, 10695, 11250, 11575, 12015};

// Tries the smaller number as divisor first, which settles ratios such as 1920:960 at once, then
// falls back on Euclid's algorithm.
template <typename T>
void Reduce(T& x, T& y)
{
    T smaller = x < y ? x : y;
    // Also keeps zero and negative numbers away from the divisions below; such pairs stay as they
    // are.
    if (smaller <= 1) {
        return;
    }
    if (x % smaller == 0 && y % smaller == 0) {
        x /= smaller;
        y /= smaller;
        return;
    }
    T a = x, b = y;
    while (b != 0) {
        T r = a % b;
        a = b;
        b = r;
    }
    if (a > 1) {
        x /= a;
        y /= a;
    }
}

int Clamp(long long value)
{
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

void ReduceRatio(int* pX, int* pY)
{
    if (pX && pY) {
        Reduce(*pX, *pY);
    }
}

// A 720 x 576 picture shown at 4:3 gives 2304:2160, reduced to 16:15.
void GetPixelAspectRatio(int* pX, int* pY, int width, int height, int pictureX, int pictureY)
{
    if (width == pictureX && height == pictureY) {
        *pX = *pY = 1;
        return;
    }
    // The products may pass 32 bits before they are reduced.
    long long x = static_cast<long long>(height) * pictureX;
    long long y = static_cast<long long>(width) * pictureY;
    Reduce(x, y);
    *pX = Clamp(x);
    *pY = Clamp(y);
}

// Stretches the side along which the pixel is longer: 720 x 576 with 16:15 pixels becomes 768 x
// 576.
void GetPictureAspectRatio(int* pX, int* pY, int width, int height, int pixelX, int pixelY)
{
    *pX = width;
    *pY = height;
    // Returning for equal values also covers 0:0, which would otherwise divide by zero.
    if (pixelX == pixelY) {
        return;
    }
    if (pixelY >= pixelX) {
        *pY = KMulDiv(height, pixelY, pixelX);
    } else {
        *pX = KMulDiv(width, pixelX, pixelY);
    }
}

void ScaleToAspectCode(int width, int height, int* pWidth, int* pHeight, BOOL mpeg2, int code)
{
    *pWidth = width;
    *pHeight = height;
    if (mpeg2) {
        if (code < 2 || code > 4) {
            return;
        }
        // The wider of the two sizes that keep one side and show the display aspect.
        int ax = kMpeg2Aspects[code - 2][0], ay = kMpeg2Aspects[code - 2][1];
        // For code 2, 720 x 480 would need a width of only 640, so the height grows to 540
        // instead; 720 x 576 widens to 768.
        int widened = KMulDiv(height, ax, ay);
        if (widened < width) {
            *pHeight = KMulDiv(width, ay, ax);
        } else {
            *pWidth = widened;
        }
        return;
    }
    if (code < 1 || code > 14) {
        return;
    }
    int value = kMpeg1PelAspects[code - 1];
    // Below 10000 the width grows, above it the height: 240 rows at 11250 become 270.
    if (value < 10000) {
        *pWidth = Clamp(static_cast<long long>(width) * 10000 / value);
    } else if (value > 10000) {
        *pHeight = Clamp(static_cast<long long>(height) * value / 10000);
    }
}

// A code outside the tables leaves 1:1 with flag 1, square pixels.
void GetAspectCodeRatio(int* pFlag, int* pX, int* pY, BOOL mpeg2, int code)
{
    *pFlag = 1;
    *pX = *pY = 1;
    if (mpeg2) {
        if (code >= 2 && code <= 4) {
            *pFlag = 0;
            *pX = kMpeg2Aspects[code - 2][0];
            *pY = kMpeg2Aspects[code - 2][1];
        }
        return;
    }
    if (code >= 1 && code <= 14) {
        *pX = 10000;
        *pY = kMpeg1PelAspects[code - 1];
    }
}
