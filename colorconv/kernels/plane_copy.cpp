/*
 * Moves image planes between buffers whose signed pitches may differ, copying bytes, narrowing
 * 16-bit samples or widening 8-bit ones. Pointers name the first picture row, which lies at the
 * highest address when the pitch is negative; two of the routines handle a contiguous plane in one
 * pass.
 */
#include "colorconv/kernels/plane_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "colorconv/kernels/kernels.h"

void CopyPlaneRows(const uint8_t* source, uint8_t* destination, int rows, int sourcePitch,
                   int destinationPitch)
{
    if (rows <= 0) {
        return;
    }
    if (sourcePitch == destinationPitch) {
        const ptrdiff_t last = static_cast<ptrdiff_t>(rows - 1) * sourcePitch;
        // memcpy needs the lowest address: 3 rows at pitch -16 start at offset -32 and cover 48
        // bytes.
        const ptrdiff_t start = sourcePitch < 0 ? last : 0;
        memcpy(destination + start, source + start, static_cast<size_t>(rows) * abs(sourcePitch));
        return;
    }
    const size_t bytes = static_cast<size_t>(std::min(abs(sourcePitch), abs(destinationPitch)));
    for (int row = 0; row < rows; ++row) {
        memcpy(destination, source, bytes);
        source += sourcePitch;
        destination += destinationPitch;
    }
}

void ExtractHighBytes(const uint8_t* source, uint8_t* destination, int width, int rows, int sourcePitch,
                      int destinationPitch)
{
    if (sourcePitch == 2 * width && destinationPitch == width) {
        // Tightly packed rows become one long row; width must take the product before rows is
        // reduced to 1.
        width *= rows;
        rows = rows > 0 ? 1 : 0;
    }
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < width; ++i) {
            destination[i] = source[2 * i + 1];
        }
        source += sourcePitch;
        destination += destinationPitch;
    }
}

void WidenToP010(const uint8_t* source, uint8_t* destination, int width, int rows, int sourcePitch,
                 int destinationPitch)
{
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < width; ++i) {
            // Repeating the top two bits below the sample maps 255 to 0xFFC0, the full 10-bit
            // value 1023, and keeps 0 at 0.
            destination[2 * i] = source[i] & 0xC0;
            destination[2 * i + 1] = source[i];
        }
        source += sourcePitch;
        destination += destinationPitch;
    }
}

// The identity kernel of the packed and palette formats: the rows as they are.
KENC_KERNEL(CopyImage)
{
    CopyPlaneRows(source, destination, height, sourcePitch, destinationPitch);
    return S_OK;
}
