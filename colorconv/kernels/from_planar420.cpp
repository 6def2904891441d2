// Kernels whose source is planar 4:2:0 (I420, IYUV, YV12) or YVU9 luma, and the planar copies. I420 and YV12
// kernels share every body and differ only in where they find U and V.
#include "colorconv/kernels/plane_copy.h"
#include "colorconv/kernels/planes_420.h"
#include "colorconv/kernels/yuv_drive.h"

// Gives the RGB24 kernels their last argument. Only a CPU level of exactly 0 yields 0; the initial
// -1 counts like any other level and yields the width in units of 8.
int FastRgb24End(int width)
{
    return g_nConverterCpuLevel != 0 ? WholeUnits(width, 8) : 0;
}

namespace {

// The planes where Chroma420Planes puts them; kYv12 stores V first.
template <bool kYv12>
PLANAR_420_LAYOUT Planar420Source(const BYTE* source, int pitch, int planeHeight)
{
    const CHROMA_420_PLANES chroma = Chroma420Planes(pitch, planeHeight);
    const BYTE* first = source + chroma.first;
    const BYTE* second = source + chroma.second;
    // The layout names U before V for both formats, so code that reads through it need not know
    // which plane came first in memory.
    return {source, kYv12 ? second : first, kYv12 ? first : second, pitch, chroma.pitch};
}

// Planar 4:2:0 to YVU9 (sizes already multiples of 4): luma copied, chroma the 2x2 mean of the 4:2:0 chroma.
HRESULT Planar420ToYVU9(const PLANAR_420_LAYOUT& s, BYTE* destination, int width, int height,
                        int destinationPitch, int destinationPlaneHeight)
{
    if (width <= 0 || height <= 0) {
        return S_OK;
    }
    // Both formats keep luma at full resolution, so the rows go over unchanged.
    CopyPlaneRows(s.y, destination, height, s.pitch, destinationPitch);
    // The chroma planes where a reader finds them, after the whole plane height.
    const ptrdiff_t offset =
        static_cast<ptrdiff_t>(destinationPitch) * std::max(destinationPlaneHeight, height);
    // Taking the larger of the two heights keeps the chroma clear of the luma rows just copied,
    // even when the plane height is given as 0. With pitch 320 and 240 rows, V starts at 76800 and
    // U at 76800 + 4800 = 81600, with a chroma pitch of 80.
    BYTE* v = destination + offset;
    BYTE* u = v + offset / 16;
    const int chromaPitch = destinationPitch / 4;
    for (int r = 0; r < height / 4; ++r) {
        for (int x = 0; x < width / 4; ++x) {
            // Four 4:2:0 samples, each for 2x2 pixels, cover the 4x4 block of one YVU9 sample. The
            // mean rounds down: 100, 101, 101 and 101 add up to 403 and give 100.
            auto mean = [&](const BYTE* plane) {
                const BYTE* a = RowAt(plane, 2 * r, s.chromaPitch) + 2 * x;
                const BYTE* b = a + s.chromaPitch;
                return static_cast<BYTE>((a[0] + a[1] + b[0] + b[1]) >> 2);
            };
            RowAt(u, r, chromaPitch)[x] = mean(s.u);
            RowAt(v, r, chromaPitch)[x] = mean(s.v);
        }
    }
    return S_OK;
}

}  // namespace

// Defines the I420 and the YV12 kernel of one destination from a single expression. That
// expression may use s and the kernel's parameters, because it is expanded inside both bodies.
#define KENC_PLANAR_420(Dest, ...)                                                                  \
    KENC_KERNEL(ConvertI420To##Dest)                                                                \
    {                                                                                               \
        const PLANAR_420_LAYOUT s = Planar420Source<false>(source, sourcePitch, sourcePlaneHeight); \
        return __VA_ARGS__;                                                                         \
    }                                                                                               \
    KENC_KERNEL(ConvertYV12To##Dest)                                                                \
    {                                                                                               \
        const PLANAR_420_LAYOUT s = Planar420Source<true>(source, sourcePitch, sourcePlaneHeight);  \
        return __VA_ARGS__;                                                                         \
    }

// Usable only as an argument of KENC_PLANAR_420, whose kernels provide the s that it reads.
#define KENC_ROWS(kDest, pixels, order, ...)                                                         \
    ConvertRows<ROW_DEST::kDest>(s, destination, destinationPitch, pixels, height, ROW_ORDER::order, \
                                 params __VA_OPT__(, ) __VA_ARGS__)

// Two columns share a chroma sample, so 2 is the smallest unit; IYU1, V210 and Y41P need 4, 6 and
// 8 pixels. IUYV and IY41 are the UYVY and Y41P rows written in field order. YVU9 bypasses the row
// driver and first cuts both sizes to multiples of 4, so 642x482 becomes 640x480.
KENC_PLANAR_420(RGB24, KENC_ROWS(RGB24, WholeUnits(width, 2), IN_ORDER, FastRgb24End(width)))
KENC_PLANAR_420(RGB32, KENC_ROWS(RGB32, WholeUnits(width, 2), IN_ORDER))
KENC_PLANAR_420(RGB565, KENC_ROWS(RGB565, WholeUnits(width, 2), IN_ORDER))
KENC_PLANAR_420(RGB555, KENC_ROWS(RGB555, WholeUnits(width, 2), IN_ORDER))
KENC_PLANAR_420(YUY2, KENC_ROWS(YUY2, WholeUnits(width, 2), IN_ORDER))
KENC_PLANAR_420(UYVY, KENC_ROWS(UYVY, WholeUnits(width, 2), IN_ORDER))
KENC_PLANAR_420(YVYU, KENC_ROWS(YVYU, WholeUnits(width, 2), IN_ORDER))
KENC_PLANAR_420(IYU2, KENC_ROWS(IYU2, WholeUnits(width, 2), IN_ORDER))
KENC_PLANAR_420(IYU1, KENC_ROWS(IYU1, WholeUnits(width, 4), IN_ORDER))
KENC_PLANAR_420(Y41P, KENC_ROWS(Y41P, WholeUnits(width, 8), IN_ORDER))
KENC_PLANAR_420(V210, KENC_ROWS(V210, WholeUnits(width, 6), IN_ORDER))
KENC_PLANAR_420(IUYV, KENC_ROWS(UYVY, WholeUnits(width, 2), FIELDS_OUT))
KENC_PLANAR_420(IY41, KENC_ROWS(Y41P, WholeUnits(width, 8), FIELDS_OUT))
KENC_PLANAR_420(YVU9, Planar420ToYVU9(s, destination, width & ~3, height & ~3, destinationPitch,
                                      destinationPlaneHeight))

KENC_KERNEL(ConvertPlanarLumaToGRAY8)
{
    // Only luma is read, so the order and size of the chroma planes do not matter and one kernel
    // serves several planar sources. The table stretches studio range: 16 becomes 0 and 235
    // becomes 254.
    for (int r = 0; r < height; ++r) {
        const BYTE* s = RowAt(source, r, sourcePitch);
        BYTE* d = RowAt(destination, r, destinationPitch);
        for (int x = 0; x < width; ++x) {
            d[x] = g_LumaExpand[s[x]];
        }
    }
    return S_OK;
}

namespace {

// Copies the three planes of a 4:2:0 picture, the two chroma planes exchanged when kSwap is set.
template <bool kSwap>
HRESULT CopyPlanes420(const BYTE* source, BYTE* destination, int height, int sourcePitch,
                      int sourcePlaneHeight, int destinationPitch, int destinationPlaneHeight)
{
    CopyPlaneRows(source, destination, height, sourcePitch, destinationPitch);
    const CHROMA_420_PLANES from = Chroma420Planes(sourcePitch, sourcePlaneHeight);
    const CHROMA_420_PLANES to = Chroma420Planes(destinationPitch, destinationPlaneHeight);
    // The rows to copy follow from the picture height, while the plane heights only fix where each
    // plane starts.
    const int rows = ChromaRows420(height);
    // With kSwap the first chroma plane lands in the second place and the second in the first.
    // Both sides are located separately, so their pitches and plane heights may differ.
    CopyPlaneRows(source + from.first, destination + (kSwap ? to.second : to.first), rows, from.pitch,
                  to.pitch);
    CopyPlaneRows(source + from.second, destination + (kSwap ? to.first : to.second), rows, from.pitch,
                  to.pitch);
    return S_OK;
}

}  // namespace

KENC_KERNEL(CopyPlanar420)
{
    // Plane order is kept, so source and destination must both be U first or both V first.
    return CopyPlanes420<false>(source, destination, height, sourcePitch, sourcePlaneHeight, destinationPitch,
                                destinationPlaneHeight);
}

KENC_KERNEL(SwapPlanar420)
{
    // Exchanging the planes is its own inverse, so the same kernel serves I420 to YV12 and YV12 to
    // I420.
    return CopyPlanes420<true>(source, destination, height, sourcePitch, sourcePlaneHeight, destinationPitch,
                               destinationPlaneHeight);
}
