// RGB24, RGB32 and ARGB32 to the YUV formats. Every pixel goes through the BT.601 matrix and the
// studio-range tables; subsampled chroma is the floor mean of the pixels' range-mapped chroma.
#include <type_traits>

#include "colorconv/kernels/planes_420.h"
#include "colorconv/kernels/yuv_drive.h"

namespace {

enum class PLANES_420 { NV12, I420, YV12 };

// 2x2 blocks into the 4:2:0 formats, the planes where Chroma420Planes puts them.
template <typename Reader>
HRESULT RgbToPlanar420(const Reader& reader, BYTE* destination, int width, int height, int pitch,
                       int planeHeight, PLANES_420 planes)
{
    width &= ~1;
    height &= ~1;
    if (width < 2 || height < 2) {
        return S_OK;
    }
    const CHROMA_420_PLANES chroma = Chroma420Planes(pitch, planeHeight);
    BYTE* first = destination + chroma.first;
    BYTE* second = destination + chroma.second;
    const int half = chroma.pitch;
    const PLANAR_420_WRITER writer =
        planes == PLANES_420::NV12   ? PLANAR_420_WRITER{destination, first, nullptr, pitch, pitch, true}
        : planes == PLANES_420::YV12 ? PLANAR_420_WRITER{destination, second, first, pitch, half, false}
                                     : PLANAR_420_WRITER{destination, first, second, pitch, half, false};
    ConvertPairsOf(reader, writer, width, width / 2, height / 2, height);
    return S_OK;
}

// 4x4 blocks into YVU9. The RGB24 kernel rounds the pitch and plane height down to multiples of 4 to find
// the chroma; the RGB32 kernel takes them as they are.
template <typename Reader>
HRESULT RgbToYVU9(const Reader& reader, BYTE* destination, int width, int height, int pitch, int planeHeight)
{
    constexpr bool kRound4 = std::is_same_v<Reader, RGB24_LAYOUT>;
    const ptrdiff_t plane = kRound4 ? static_cast<ptrdiff_t>(pitch & ~3) * (planeHeight & ~3)
                                    : static_cast<ptrdiff_t>(pitch) * planeHeight;
    return ConvertToYVU9(reader, destination, pitch, plane, width & ~3, width / 4, height & ~3,
                         BAND_RULE::MEAN16);
}

}  // namespace

// The RGB24 and RGB32 kernels of one destination: the same body over the source layout `s`.
#define KENC_RGB(Dest, ...)                        \
    KENC_KERNEL(ConvertRGB24To##Dest)              \
    {                                              \
        const RGB24_LAYOUT s{source, sourcePitch}; \
        return __VA_ARGS__;                        \
    }                                              \
    KENC_KERNEL(ConvertRGB32To##Dest)              \
    {                                              \
        const RGB32_LAYOUT s{source, sourcePitch}; \
        return __VA_ARGS__;                        \
    }

#define KENC_ROWS(kDest, pixels, order) \
    ConvertRows<ROW_DEST::kDest>(s, destination, destinationPitch, pixels, height, ROW_ORDER::order, params)

KENC_RGB(IYU2, KENC_ROWS(IYU2, width, IN_ORDER))
KENC_RGB(YUY2, KENC_ROWS(YUY2, WholeUnits(width, 2), IN_ORDER))
KENC_RGB(UYVY, KENC_ROWS(UYVY, WholeUnits(width, 2), IN_ORDER))
KENC_RGB(YVYU, KENC_ROWS(YVYU, WholeUnits(width, 2), IN_ORDER))
KENC_RGB(IUYV, KENC_ROWS(UYVY, WholeUnits(width, 2), FIELDS_OUT))
KENC_RGB(IYU1, KENC_ROWS(IYU1, WholeUnits(width, 4), IN_ORDER))
KENC_RGB(Y41P, KENC_ROWS(Y41P, WholeUnits(width, 8), IN_ORDER))
KENC_RGB(IY41, KENC_ROWS(Y41P, WholeUnits(width, 8), FIELDS_OUT))
KENC_RGB(V210, KENC_ROWS(V210, WholeUnits(width, 6), IN_ORDER))
KENC_RGB(YV12, RgbToPlanar420(s, destination, width, height, destinationPitch, destinationPlaneHeight,
                              PLANES_420::YV12))
KENC_RGB(I420, RgbToPlanar420(s, destination, width, height, destinationPitch, destinationPlaneHeight,
                              PLANES_420::I420))
KENC_RGB(YVU9, RgbToYVU9(s, destination, width, height, destinationPitch, destinationPlaneHeight))

// The RGB32 kernel to NV12 is the encoder's, with rows of its own (to_nv12.cpp).
KENC_KERNEL(ConvertRGB24ToNV12)
{
    return RgbToPlanar420(RGB24_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                          destinationPlaneHeight, PLANES_420::NV12);
}
