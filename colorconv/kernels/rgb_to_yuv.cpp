// RGB24, RGB32 and ARGB32 to the YUV formats. Every pixel goes through the BT.601 matrix and the
// studio-range tables; subsampled chroma is the floor mean of the pixels' range-mapped chroma.
#include "colorconv/kernels/yuv_drive.h"

namespace {

template <typename Reader>
HRESULT RgbToPlanar420(const Reader& reader, BYTE* destination, int width, int height, int pitch,
                       int planeHeight, bool yv12)
{
    width &= ~1;
    height &= ~1;
    if (width < 2 || height < 2) {
        return S_OK;
    }
    const ptrdiff_t plane = static_cast<ptrdiff_t>(pitch) * planeHeight;
    BYTE* first = destination + plane;
    BYTE* second = first + plane / 4;
    const PLANAR_420_WRITER writer{
        destination, yv12 ? second : first, yv12 ? first : second, pitch, pitch / 2, false};
    ConvertPairsOf(reader, writer, width, width / 2, height / 2, height);
    return S_OK;
}

// kRound4: the RGB24 kernel rounds the pitch and plane height down to multiples of 4 to find the chroma.
template <typename Reader>
HRESULT RgbToYVU9(const Reader& reader, BYTE* destination, int width, int height, int pitch, int planeHeight,
                  bool round4)
{
    width &= ~3;
    height &= ~3;
    if (width < 4 || height < 4) {
        return S_OK;
    }
    const ptrdiff_t plane = round4 ? static_cast<ptrdiff_t>(pitch & ~3) * (planeHeight & ~3)
                                   : static_cast<ptrdiff_t>(pitch) * planeHeight;
    BYTE* v = destination + plane;
    const YVU9_WRITER writer{destination, v + plane / 16, v, pitch, pitch / 4, BAND_RULE::MEAN16};
    ConvertBandsOf(reader, writer, width, width / 4, height / 4);
    return S_OK;
}

}  // namespace

#define KENC_RGB(Dest, kDest, pixels, order)                                                             \
    KENC_KERNEL(ConvertRGB24To##Dest)                                                                    \
    {                                                                                                    \
        return ConvertRows<ROW_DEST::kDest>(RGB24_LAYOUT{source, sourcePitch}, destination,              \
                                            destinationPitch, pixels, height, ROW_ORDER::order, params); \
    }                                                                                                    \
    KENC_KERNEL(ConvertRGB32To##Dest)                                                                    \
    {                                                                                                    \
        return ConvertRows<ROW_DEST::kDest>(RGB32_LAYOUT{source, sourcePitch}, destination,              \
                                            destinationPitch, pixels, height, ROW_ORDER::order, params); \
    }

KENC_RGB(IYU2, IYU2, width, IN_ORDER)
KENC_RGB(YUY2, YUY2, WholeUnits(width, 2), IN_ORDER)
KENC_RGB(UYVY, UYVY, WholeUnits(width, 2), IN_ORDER)
KENC_RGB(YVYU, YVYU, WholeUnits(width, 2), IN_ORDER)
KENC_RGB(IUYV, UYVY, WholeUnits(width, 2), FIELDS_OUT)
KENC_RGB(IYU1, IYU1, WholeUnits(width, 4), IN_ORDER)
KENC_RGB(Y41P, Y41P, WholeUnits(width, 8), IN_ORDER)
KENC_RGB(IY41, Y41P, WholeUnits(width, 8), FIELDS_OUT)
KENC_RGB(V210, V210, WholeUnits(width, 6), IN_ORDER)

KENC_KERNEL(ConvertRGB24ToYV12)
{
    return RgbToPlanar420(RGB24_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                          destinationPlaneHeight, true);
}
KENC_KERNEL(ConvertRGB32ToYV12)
{
    return RgbToPlanar420(RGB32_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                          destinationPlaneHeight, true);
}
KENC_KERNEL(ConvertRGB24ToI420)
{
    return RgbToPlanar420(RGB24_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                          destinationPlaneHeight, false);
}
KENC_KERNEL(ConvertRGB32ToI420)
{
    return RgbToPlanar420(RGB32_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                          destinationPlaneHeight, false);
}
KENC_KERNEL(ConvertRGB24ToYVU9)
{
    return RgbToYVU9(RGB24_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                     destinationPlaneHeight, true);
}
KENC_KERNEL(ConvertRGB32ToYVU9)
{
    return RgbToYVU9(RGB32_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                     destinationPlaneHeight, false);
}

KENC_KERNEL(ConvertRGB24ToNV12)
{
    width &= ~1;
    height &= ~1;
    if (width < 2 || height < 2) {
        return S_OK;
    }
    BYTE* uv = destination + static_cast<ptrdiff_t>(destinationPitch) * destinationPlaneHeight;
    const PLANAR_420_WRITER writer{destination, uv, nullptr, destinationPitch, destinationPitch, true};
    ConvertPairsOf(RGB24_LAYOUT{source, sourcePitch}, writer, width, width / 2, height / 2, height);
    return S_OK;
}
