/*
 * Separates interleaved chroma into two planes, joins planes back together, and cuts bands out of
 * NV12 pictures. The whole-picture splits first move the luma through the plane copy routines and
 * then walk the chroma, whose place in the source follows from the pitch and the plane height, not
 * from the visible height. Pitches are in bytes throughout, while counts are in samples or sample
 * pairs.
 */
#include "colorconv/kernels/plane_split.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "colorconv/kernels/plane_copy.h"
#include "colorconv/kernels/planes_420.h"

namespace {

// Sends the first sample of each pair to a and the second to b. count is the number of pairs, and
// both outputs advance by the same pitch. Copying through memcpy lets 16-bit samples sit at odd
// addresses.
template <typename T>
void Split(const uint8_t* source, uint8_t* a, uint8_t* b, int count, int rows, int sourcePitch,
           int destinationPitch)
{
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < count; ++i) {
            memcpy(a + i * sizeof(T), source + 2 * i * sizeof(T), sizeof(T));
            memcpy(b + i * sizeof(T), source + (2 * i + 1) * sizeof(T), sizeof(T));
        }
        source += sourcePitch;
        a += destinationPitch;
        b += destinationPitch;
    }
}

// The inverse of Split: both inputs share planePitch, and each destination row receives 2 * count
// samples.
template <typename T>
void Merge(const uint8_t* a, const uint8_t* b, uint8_t* destination, int count, int rows, int planePitch,
           int destinationPitch)
{
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < count; ++i) {
            memcpy(destination + 2 * i * sizeof(T), a + i * sizeof(T), sizeof(T));
            memcpy(destination + (2 * i + 1) * sizeof(T), b + i * sizeof(T), sizeof(T));
        }
        a += planePitch;
        b += planePitch;
        destination += destinationPitch;
    }
}

// kBytes 1: NV12; 2: P010, whose samples become their high bytes.
template <int kBytes>
HRESULT SplitPicture(const uint8_t* source, uint8_t* luma, uint8_t* a, uint8_t* b, int width, int height,
                     int sourcePitch, int sourcePlaneHeight, int destinationPitch)
{
    // The 8-bit copy goes by pitch and so may carry row padding along, whereas the 16-bit path
    // writes exactly width bytes per row.
    if (kBytes == 1) {
        CopyPlaneRows(source, luma, height, sourcePitch, destinationPitch);
    } else {
        ExtractHighBytes(source, luma, width, height, sourcePitch, destinationPitch);
    }
    const uint8_t* chroma = source + Chroma420Planes(sourcePitch, sourcePlaneHeight).first;
    const int chromaPitch = ChromaPitch420(destinationPitch);
    // Halves round up so that an odd last column or row keeps its chroma: a 5x3 picture has 3
    // pairs in each of 2 rows.
    for (int r = 0; r < (height + 1) / 2; ++r) {
        for (int i = 0; i < (width + 1) / 2; ++i) {
            // The trailing kBytes - 1 selects the high byte of a little-endian sample. For P010,
            // pair 0 reads bytes 1 and 3; for NV12, bytes 0 and 1.
            a[i] = chroma[kBytes * 2 * i + kBytes - 1];
            b[i] = chroma[kBytes * (2 * i + 1) + kBytes - 1];
        }
        // An interleaved chroma row is as wide as a luma row, so the source steps by its full
        // pitch while the outputs step by the chroma pitch.
        chroma += sourcePitch;
        a += chromaPitch;
        b += chromaPitch;
    }
    return S_OK;
}

}  // namespace

void SplitInterleavedPlane8(const uint8_t* source, uint8_t* planeA, uint8_t* planeB, int count, int rows,
                            int sourcePitch, int destinationPitch)
{
    Split<uint8_t>(source, planeA, planeB, count, rows, sourcePitch, destinationPitch);
}

void SplitInterleavedPlane16(const uint8_t* source, uint8_t* planeA, uint8_t* planeB, int count, int rows,
                             int sourcePitch, int destinationPitch)
{
    Split<uint16_t>(source, planeA, planeB, count, rows, sourcePitch, destinationPitch);
}

void MergePlanes8(const uint8_t* planeA, const uint8_t* planeB, uint8_t* destination, int count, int rows,
                  int planePitch, int destinationPitch)
{
    Merge<uint8_t>(planeA, planeB, destination, count, rows, planePitch, destinationPitch);
}

void MergePlanes16(const uint8_t* planeA, const uint8_t* planeB, uint8_t* destination, int count, int rows,
                   int planePitch, int destinationPitch)
{
    Merge<uint16_t>(planeA, planeB, destination, count, rows, planePitch, destinationPitch);
}

// planeA receives U and planeB V, so a caller chooses between I420 and YV12 by the order in which
// it passes the two planes.
HRESULT SplitNV12ToPlanar420(const uint8_t* source, uint8_t* luma, uint8_t* planeA, uint8_t* planeB,
                             int width, int height, int sourcePitch, int sourcePlaneHeight,
                             int destinationPitch)
{
    return SplitPicture<1>(source, luma, planeA, planeB, width, height, sourcePitch, sourcePlaneHeight,
                           destinationPitch);
}

HRESULT ConvertP010ToPlanar420(const uint8_t* source, uint8_t* luma, uint8_t* planeA, uint8_t* planeB,
                               int width, int height, int sourcePitch, int sourcePlaneHeight,
                               int destinationPitch)
{
    return SplitPicture<2>(source, luma, planeA, planeB, width, height, sourcePitch, sourcePlaneHeight,
                           destinationPitch);
}

namespace {

// Rows of a band that starts x bytes into each source row: of each row, no more than lies behind x.
void CopyBandRows(const uint8_t* source, uint8_t* destination, int rows, int sourcePitch,
                  int destinationPitch, int x)
{
    // With a source pitch of 64, x of 48 and a destination pitch of 32, only 16 bytes are left in
    // the row and get copied. If x reaches the pitch, the result is zero or less and the loop
    // copies nothing.
    const int bytes = std::min(std::abs(destinationPitch), std::abs(sourcePitch) - x);
    for (int r = 0; r < rows && bytes > 0; ++r) {
        memcpy(destination + static_cast<ptrdiff_t>(r) * destinationPitch,
               source + static_cast<ptrdiff_t>(r) * sourcePitch, static_cast<size_t>(bytes));
    }
}

}  // namespace

void CopyNV12Band(int x, uint8_t* destination, int sourcePitch, int sourcePlaneHeight, const uint8_t* source,
                  int first, int, int end, int destinationPitch, int rowLimit)
{
    // The band is cut to the rows the destination takes and to those left in the source plane:
    // first 4, end 12, rowLimit 100 and plane height 10 give 6 rows.
    const int count = std::min({end - first, rowLimit, sourcePlaneHeight - first});
    if (count <= 0 || first < 0 || x < 0) {
        return;
    }
    CopyBandRows(source + static_cast<ptrdiff_t>(first) * sourcePitch + x, destination, count, sourcePitch,
                 destinationPitch, x);
    // Chroma has half the rows but the same bytes per row, so x applies unchanged and should be
    // even to start on a U byte. In the example above, 3 rows are read from row 12 and written
    // directly after the 6 luma rows.
    CopyBandRows(source + x + static_cast<ptrdiff_t>(sourcePitch) * (sourcePlaneHeight + first / 2),
                 destination + static_cast<ptrdiff_t>(count) * destinationPitch, count / 2, sourcePitch,
                 destinationPitch, x);
}

// Each 4-byte group holds Y, U, Y, V, so count is the number of pixel pairs. Every source row
// visited yields its own chroma row, with no averaging between rows.
void SplitYUY2Chroma(const uint8_t* source, uint8_t* u, uint8_t* v, int count, int rows, int sourcePitch,
                     int destinationPitch)
{
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < count; ++i) {
            u[i] = source[4 * i + 1];
            v[i] = source[4 * i + 3];
        }
        source += sourcePitch;
        u += destinationPitch;
        v += destinationPitch;
    }
}
