// Kernels whose source is IYU1, IYU2, IUYV, IY41, Y41P, V210 or YVU9.
#include "colorconv/kernels/plane_copy.h"
#include "colorconv/kernels/planes_420.h"
#include "colorconv/kernels/yuv_drive.h"

// In IYU1 four pixels share one U and V, so its widths are counted in units of 4. IYU2 carries
// chroma for each pixel, so in its kernels the unit comes from the destination: 2 for the 4:2:2
// formats, 4 for IYU1, 8 for Y41P and IY41, 6 for V210. IUYV and IY41 are written with the UYVY
// and Y41P row formats; only FIELDS_OUT sets them apart.
KENC_PACKED(ConvertIYU1ToRGB24, IYU1_LAYOUT, RGB24, WholeUnits(width, 4), IN_ORDER, FastRgb24End(width))
KENC_PACKED(ConvertIYU1ToRGB32, IYU1_LAYOUT, RGB32, WholeUnits(width, 4), IN_ORDER)
KENC_PACKED(ConvertIYU1ToRGB565, IYU1_LAYOUT, RGB565, WholeUnits(width, 4), IN_ORDER)
KENC_PACKED(ConvertIYU1ToRGB555, IYU1_LAYOUT, RGB555, WholeUnits(width, 4), IN_ORDER)
KENC_PACKED(ConvertIYU1ToGRAY8, IYU1_LAYOUT, GRAY8, WholeUnits(width, 4), IN_ORDER)
KENC_PACKED(ConvertIYU1ToIYU2, IYU1_LAYOUT, IYU2, WholeUnits(width, 4), IN_ORDER)
KENC_PACKED(ConvertIYU1ToYUY2, IYU1_LAYOUT, YUY2, WholeUnits(width, 4), IN_ORDER)

KENC_PACKED(ConvertIYU2ToRGB24, IYU2_LAYOUT, RGB24, std::max(width, 0), IN_ORDER, FastRgb24End(width))
KENC_PACKED(ConvertIYU2ToRGB32, IYU2_LAYOUT, RGB32, width, IN_ORDER)
KENC_PACKED(ConvertIYU2ToRGB565, IYU2_LAYOUT, RGB565, width, IN_ORDER)
KENC_PACKED(ConvertIYU2ToRGB555, IYU2_LAYOUT, RGB555, width, IN_ORDER)
KENC_PACKED(ConvertIYU2ToGRAY8, IYU2_LAYOUT, GRAY8, width, IN_ORDER)
KENC_PACKED(ConvertIYU2ToYUY2, IYU2_LAYOUT, YUY2, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertIYU2ToUYVY, IYU2_LAYOUT, UYVY, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertIYU2ToYVYU, IYU2_LAYOUT, YVYU, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertIYU2ToIUYV, IYU2_LAYOUT, UYVY, WholeUnits(width, 2), FIELDS_OUT)
KENC_PACKED(ConvertIYU2ToIYU1, IYU2_LAYOUT, IYU1, WholeUnits(width, 4), IN_ORDER)
KENC_PACKED(ConvertIYU2ToY41P, IYU2_LAYOUT, Y41P, WholeUnits(width, 8), IN_ORDER)
KENC_PACKED(ConvertIYU2ToIY41, IYU2_LAYOUT, Y41P, WholeUnits(width, 8), FIELDS_OUT)
KENC_PACKED(ConvertIYU2ToV210, IYU2_LAYOUT, V210, WholeUnits(width, 6), IN_ORDER)

KENC_KERNEL(ConvertIYU2ToNV12)
{
    // One chroma pair serves two columns and two rows, so an odd last row is left out: a height of
    // 5 converts 4 rows.
    const int w = WholeUnits(width, 2), h = height & ~1;
    // An empty picture is a success that leaves the destination untouched.
    if (w <= 0 || h <= 0) {
        return S_OK;
    }
    // The plane height, not the picture height, places the chroma, so padding rows below the luma
    // are stepped over. The cast comes before the product so that it is not formed in int.
    BYTE* uv = destination + static_cast<ptrdiff_t>(destinationPitch) * destinationPlaneHeight;
    // NV12 interleaves U and V in one plane with the luma pitch, hence the null third pointer and
    // the closing true.
    const PLANAR_420_WRITER writer{destination, uv, nullptr, destinationPitch, destinationPitch, true};
    // The counts are luma columns, chroma columns, row pairs and rows: 640x480 passes 640, 320,
    // 240 and 480.
    ConvertPairsOf(IYU2_LAYOUT{source, sourcePitch}, writer, w, w / 2, h / 2, h);
    return S_OK;
}

KENC_KERNEL(ConvertIYU2ToI420)
{
    const int w = WholeUnits(width, 2), h = height & ~1;
    if (w <= 0 || h <= 0) {
        return S_OK;
    }
    // I420 stores U first, so the first chroma plane is U and the second V; ConvertIYU2ToYV12
    // takes them the other way round.
    const CHROMA_420_PLANES chroma = Chroma420Planes(destinationPitch, destinationPlaneHeight);
    BYTE* u = destination + chroma.first;
    BYTE* v = destination + chroma.second;
    const PLANAR_420_WRITER writer{destination, u, v, destinationPitch, chroma.pitch, false};
    ConvertPairsOf(IYU2_LAYOUT{source, sourcePitch}, writer, w, w / 2, h / 2, h);
    return S_OK;
}

KENC_KERNEL(ConvertIYU2ToYV12)
{
    // Only the height is made even here. The width goes on as it is, so a width of 5 passes 5 luma
    // columns and 5 / 2 = 2 chroma columns.
    const int h = height & ~1;
    if (width <= 0 || h <= 0) {
        return S_OK;
    }
    const CHROMA_420_PLANES chroma = Chroma420Planes(destinationPitch, destinationPlaneHeight);
    // V comes first in memory, but the writer still takes U before V. Exchanging these two offsets
    // is all that makes the result YV12 and not I420.
    BYTE* v = destination + chroma.first;
    BYTE* u = destination + chroma.second;
    const PLANAR_420_WRITER writer{destination, u, v, destinationPitch, chroma.pitch, false};
    ConvertPairsOf(IYU2_LAYOUT{source, sourcePitch}, writer, width, width / 2, h / 2, h);
    return S_OK;
}

KENC_KERNEL(ConvertIYU2ToYVU9)
{
    const int w = WholeUnits(width, 4);
    // YVU9 keeps one U and one V for each block of 4x4 pixels, hence w / 4 chroma columns. The
    // band rule depends on the source: RUNNING5 for IYU2, RUNNING2 for Y41P and RUNNING3 for
    // packed 4:2:2, so these calls are not interchangeable.
    return ConvertToYVU9(IYU2_LAYOUT{source, sourcePitch}, destination, destinationPitch,
                         static_cast<ptrdiff_t>(destinationPitch) * destinationPlaneHeight, w, w / 4, height,
                         BAND_RULE::RUNNING5);
}

// IUYV and IY41 store their even rows first; each row goes back to its display position.
KENC_PACKED(ConvertIUYVToRGB24, UYVY_LAYOUT, RGB24, WholeUnits(width, 2), FIELDS_IN, FastRgb24End(width))
KENC_PACKED(ConvertIUYVToRGB32, UYVY_LAYOUT, RGB32, WholeUnits(width, 2), FIELDS_IN)
KENC_PACKED(ConvertIUYVToRGB565, UYVY_LAYOUT, RGB565, WholeUnits(width, 2), FIELDS_IN)
KENC_PACKED(ConvertIUYVToRGB555, UYVY_LAYOUT, RGB555, WholeUnits(width, 2), FIELDS_IN)
KENC_PACKED(ConvertIUYVToGRAY8, UYVY_LAYOUT, GRAY8, width, FIELDS_IN)
KENC_PACKED(ConvertIUYVToIYU2, UYVY_LAYOUT, IYU2, WholeUnits(width, 2), FIELDS_IN)
KENC_PACKED(ConvertIUYVToYUY2, UYVY_LAYOUT, YUY2, CoveringUnits(width, 2), FIELDS_IN)

KENC_PACKED(ConvertIY41ToRGB24, Y41P_LAYOUT, RGB24, WholeUnits(width, 8), FIELDS_IN, FastRgb24End(width))
KENC_PACKED(ConvertIY41ToRGB565, Y41P_LAYOUT, RGB565, WholeUnits(width, 8), FIELDS_IN)
KENC_PACKED(ConvertIY41ToRGB555, Y41P_LAYOUT, RGB555, WholeUnits(width, 8), FIELDS_IN)
KENC_PACKED(ConvertIY41ToGRAY8, Y41P_LAYOUT, GRAY8, width, FIELDS_IN)
KENC_PACKED(ConvertIY41ToIYU2, Y41P_LAYOUT, IYU2, WholeUnits(width, 8), FIELDS_IN)
KENC_PACKED(ConvertIY41ToYUY2, Y41P_LAYOUT, YUY2, CoveringUnits(width, 2), FIELDS_IN)

KENC_KERNEL(ConvertIY41ToY41P)
{
    // The two formats differ only in row order, so rows are copied as bytes, 12 for each 8 pixels;
    // false brings field order back to display order. The byte count rounds down, 5 pixels giving
    // 60 / 8 = 7, and a negative width gives 0.
    return CopyFieldRows<false>(source, destination, width > 0 ? width * 12 / 8 : 0, height, sourcePitch,
                                destinationPitch);
}

// Eight pixels fill 12 bytes, which is why the RGB and IYU2 kernels count in units of 8. GRAY8
// needs no chroma, so it can take the plain width.
KENC_PACKED(ConvertY41PToRGB24, Y41P_LAYOUT, RGB24, WholeUnits(width, 8), IN_ORDER, FastRgb24End(width))
KENC_PACKED(ConvertY41PToRGB32, Y41P_LAYOUT, RGB32, WholeUnits(width, 8), IN_ORDER)
KENC_PACKED(ConvertY41PToRGB565, Y41P_LAYOUT, RGB565, WholeUnits(width, 8), IN_ORDER)
KENC_PACKED(ConvertY41PToRGB555, Y41P_LAYOUT, RGB555, WholeUnits(width, 8), IN_ORDER)
KENC_PACKED(ConvertY41PToGRAY8, Y41P_LAYOUT, GRAY8, width, IN_ORDER)
KENC_PACKED(ConvertY41PToIYU2, Y41P_LAYOUT, IYU2, WholeUnits(width, 8), IN_ORDER)
KENC_PACKED(ConvertY41PToUYVY, Y41P_LAYOUT, UYVY, CoveringUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertY41PToYUY2, Y41P_LAYOUT, YUY2, CoveringUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertY41PToYVYU, Y41P_LAYOUT, YVYU, CoveringUnits(width, 2), IN_ORDER)

KENC_KERNEL(ConvertY41PToIY41)
{
    // The reverse of ConvertIY41ToY41P, with the byte count rounded up: 5 pixels give (60 + 7) / 8
    // = 8. For multiples of 8 both directions copy the same count.
    return CopyFieldRows<true>(source, destination, width > 0 ? (12 * width + 7) / 8 : 0, height, sourcePitch,
                               destinationPitch);
}

KENC_KERNEL(ConvertY41PToYVU9)
{
    // The chroma columns are rounded up so that a partial block at the right edge gets its own
    // sample: a width of 10 gives 13 / 4 = 3.
    return ConvertToYVU9(Y41P_LAYOUT{source, sourcePitch}, destination, destinationPitch,
                         static_cast<ptrdiff_t>(destinationPitch) * destinationPlaneHeight, width,
                         (width + 3) / 4, height, BAND_RULE::RUNNING2);
}

// V210 packs six pixels into 16 bytes, yet these kernels pass on the plain width and not a
// multiple of 6. Only YUY2, whose pixels share chroma in pairs, asks for units of 2. The RGB24
// kernel passes no FastRgb24End value, unlike the others in this group of sources.
KENC_PACKED(ConvertV210ToRGB24, V210_LAYOUT, RGB24, width, IN_ORDER)
KENC_PACKED(ConvertV210ToRGB32, V210_LAYOUT, RGB32, width, IN_ORDER)
KENC_PACKED(ConvertV210ToRGB565, V210_LAYOUT, RGB565, width, IN_ORDER)
KENC_PACKED(ConvertV210ToRGB555, V210_LAYOUT, RGB555, width, IN_ORDER)
KENC_PACKED(ConvertV210ToGRAY8, V210_LAYOUT, GRAY8, width, IN_ORDER)
KENC_PACKED(ConvertV210ToIYU2, V210_LAYOUT, IYU2, width, IN_ORDER)
KENC_PACKED(ConvertV210ToYUY2, V210_LAYOUT, YUY2, CoveringUnits(width, 2), IN_ORDER)

namespace {

// YVU9's chroma planes: V at pitch x plane height, U a sixteenth of that further, a quarter of the pitch.
YVU9_LAYOUT Yvu9Source(const BYTE* source, int pitch, int planeHeight)
{
    // For pitch 640 and plane height 480, V starts at 307200, U at 307200 + 19200 = 326400, and
    // the chroma pitch is 160. The initialiser names U before V although V lies first in memory.
    const ptrdiff_t plane = static_cast<ptrdiff_t>(pitch) * planeHeight;
    return {source, source + plane + plane / 16, source + plane, pitch, pitch / 4};
}

}  // namespace

// The pixels argument is expanded inside the kernel body, so it may use the kernel's own width.
// __VA_OPT__ drops the comma when no further argument is given, and ConvertRows then falls back on
// its default.
#define KENC_YVU9(Name, kDest, pixels, ...)                                                                  \
    KENC_KERNEL(Name)                                                                                        \
    {                                                                                                        \
        return ConvertRows<ROW_DEST::kDest>(Yvu9Source(source, sourcePitch, sourcePlaneHeight), destination, \
                                            destinationPitch, pixels, height, ROW_ORDER::IN_ORDER,           \
                                            params __VA_OPT__(, ) __VA_ARGS__);                              \
    }

// Four columns share a chroma sample, so RGB24, RGB32 and IYU2 count in fours. RGB565 and RGB555
// take the plain width, and the packed destinations use their own group of 2 or 8 pixels.
KENC_YVU9(ConvertYVU9ToRGB24, RGB24, WholeUnits(width, 4), FastRgb24End(width))
KENC_YVU9(ConvertYVU9ToRGB32, RGB32, WholeUnits(width, 4))
KENC_YVU9(ConvertYVU9ToRGB565, RGB565, width)
KENC_YVU9(ConvertYVU9ToRGB555, RGB555, width)
KENC_YVU9(ConvertYVU9ToIYU2, IYU2, WholeUnits(width, 4))
KENC_YVU9(ConvertYVU9ToUYVY, UYVY, CoveringUnits(width, 2))
KENC_YVU9(ConvertYVU9ToYUY2, YUY2, CoveringUnits(width, 2))
KENC_YVU9(ConvertYVU9ToYVYU, YVYU, CoveringUnits(width, 2))
KENC_YVU9(ConvertYVU9ToY41P, Y41P, WholeUnits(width, 8))

KENC_KERNEL(CopyYVU9)
{
    // The width plays no part in this copy: CopyPlaneRows gets just the row count and the two
    // pitches.
    CopyPlaneRows(source, destination, height, sourcePitch, destinationPitch);
    // Each side's chroma is placed by its own pitch and plane height, so the two pictures may be
    // padded differently.
    const ptrdiff_t sourcePlane = static_cast<ptrdiff_t>(sourcePitch) * sourcePlaneHeight;
    const ptrdiff_t destinationPlane = static_cast<ptrdiff_t>(destinationPitch) * destinationPlaneHeight;
    // The chroma row count rounds down: a height of 10 copies 2 rows.
    const int rows = height / 4;
    CopyPlaneRows(source + sourcePlane + sourcePlane / 16,
                  destination + destinationPlane + destinationPlane / 16, rows, sourcePitch / 4,
                  destinationPitch / 4);
    CopyPlaneRows(source + sourcePlane, destination + destinationPlane, rows, sourcePitch / 4,
                  destinationPitch / 4);
    return S_OK;
}
