// Kernels whose source is packed 4:2:2: YUY2, UYVY and YVYU (the encoder's two are in to_nv12.cpp).
#include "colorconv/kernels/plane_copy.h"
#include "colorconv/kernels/planes_420.h"
#include "colorconv/kernels/row_routines.h"
#include "colorconv/kernels/yuv_drive.h"

namespace {

// Row pairs into I420 or YV12, the planes where Chroma420Planes puts them; an odd last row stands alone.
template <typename Reader>
HRESULT Packed422ToPlanar420(const Reader& reader, BYTE* destination, int width, int height, int pitch,
                             int planeHeight, bool yv12)
{
    // Nothing is written for an empty picture, and that counts as success.
    if (width <= 0 || height <= 0) {
        return S_OK;
    }
    const CHROMA_420_PLANES chroma = Chroma420Planes(pitch, planeHeight);
    BYTE* first = destination + chroma.first;
    BYTE* second = destination + chroma.second;
    // The writer takes U before V. YV12 stores V first, so its U is the second plane; this choice
    // is the whole difference between the two destinations.
    const PLANAR_420_WRITER writer{destination, yv12 ? second : first, yv12 ? first : second,
                                   pitch,       chroma.pitch,          false};
    // The pair count rounds up so that an odd last row is kept: a height of 5 gives 3 pairs. The
    // true height goes along because the third pair has just one row.
    ConvertPairsOf(reader, writer, width, width / 2, (height + 1) / 2, height);
    return S_OK;
}

// Bands of four rows into YVU9 with the running mean of the pair chroma; the pitch and plane height
// rounded down to multiples of 4 locate the chroma, and that pitch serves the luma rows too.
template <typename Reader>
HRESULT Packed422ToYVU9(const Reader& reader, BYTE* destination, int width, int height, int pitch,
                        int planeHeight)
{
    // A pitch of 642 becomes 640, and with a plane height of 482 the chroma starts at 480 * 640 =
    // 307200. A reader that multiplies the plain values, as Yvu9Source does, finds the same planes
    // when both are multiples of 4.
    const int p4 = pitch & ~3;
    // The width is cut to whole blocks of 4 while the height goes on unrounded, so ConvertToYVU9
    // is the one to deal with a last band of fewer than four rows.
    return ConvertToYVU9(reader, destination, p4, static_cast<ptrdiff_t>(planeHeight & ~3) * p4,
                         WholeUnits(width, 4), width / 4, height, BAND_RULE::RUNNING3);
}

}  // namespace

// Two pixels share one U and V in four bytes, so most widths here are counted in pairs. GRAY8
// reads luma alone and takes the plain width; IYU1, Y41P and V210 need groups of 4, 8 and 6 pixels
// to fill their own units. IUYV and IY41 reuse the UYVY and Y41P row formats and change only the
// row order.
KENC_PACKED(ConvertYUY2ToRGB24, YUY2_LAYOUT, RGB24, WholeUnits(width, 2), IN_ORDER, FastRgb24End(width))
KENC_PACKED(ConvertYUY2ToRGB32, YUY2_LAYOUT, RGB32, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYUY2ToRGB565, YUY2_LAYOUT, RGB565, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYUY2ToRGB555, YUY2_LAYOUT, RGB555, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYUY2ToGRAY8, YUY2_LAYOUT, GRAY8, width, IN_ORDER)
KENC_PACKED(ConvertYUY2ToIUYV, YUY2_LAYOUT, UYVY, CoveringUnits(width, 2), FIELDS_OUT)
KENC_PACKED(ConvertYUY2ToUYVY, YUY2_LAYOUT, UYVY, CoveringUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYUY2ToYVYU, YUY2_LAYOUT, YVYU, CoveringUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYUY2ToIYU2, YUY2_LAYOUT, IYU2, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYUY2ToIYU1, YUY2_LAYOUT, IYU1, WholeUnits(width, 4), IN_ORDER)
KENC_PACKED(ConvertYUY2ToY41P, YUY2_LAYOUT, Y41P, WholeUnits(width, 8), IN_ORDER)
KENC_PACKED(ConvertYUY2ToIY41, YUY2_LAYOUT, Y41P, WholeUnits(width, 8), FIELDS_OUT)
KENC_PACKED(ConvertYUY2ToV210, YUY2_LAYOUT, V210, WholeUnits(width, 6), IN_ORDER)

KENC_KERNEL(ConvertYUY2ToI420)
{
    // The last argument puts U first, as I420 stores it.
    return Packed422ToPlanar420(YUY2_LAYOUT{source, sourcePitch}, destination, width, height,
                                destinationPitch, destinationPlaneHeight, false);
}
KENC_KERNEL(ConvertYUY2ToYV12)
{
    // The same conversion with V stored first.
    return Packed422ToPlanar420(YUY2_LAYOUT{source, sourcePitch}, destination, width, height,
                                destinationPitch, destinationPlaneHeight, true);
}
KENC_KERNEL(ConvertYUY2ToYVU9)
{
    return Packed422ToYVU9(YUY2_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                           destinationPlaneHeight);
}

// UYVY holds the same samples as YUY2 with chroma ahead of luma, and UYVY_LAYOUT absorbs that
// difference. The widths therefore follow the same rules as in the YUY2 kernels.
KENC_PACKED(ConvertUYVYToRGB24, UYVY_LAYOUT, RGB24, WholeUnits(width, 2), IN_ORDER, FastRgb24End(width))
KENC_PACKED(ConvertUYVYToRGB32, UYVY_LAYOUT, RGB32, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertUYVYToRGB565, UYVY_LAYOUT, RGB565, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertUYVYToRGB555, UYVY_LAYOUT, RGB555, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertUYVYToGRAY8, UYVY_LAYOUT, GRAY8, width, IN_ORDER)
KENC_PACKED(ConvertUYVYToYUY2, UYVY_LAYOUT, YUY2, CoveringUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertUYVYToYVYU, UYVY_LAYOUT, YVYU, CoveringUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertUYVYToIYU2, UYVY_LAYOUT, IYU2, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertUYVYToY41P, UYVY_LAYOUT, Y41P, WholeUnits(width, 8), IN_ORDER)

KENC_KERNEL(ConvertUYVYToIUYV)
{
    // IUYV rows are UYVY rows stored field by field, so bytes are copied without touching a
    // sample: 2 per pixel, 1280 for a width of 640. A negative width becomes 0 bytes.
    return CopyFieldRows<true>(source, destination, width > 0 ? 2 * width : 0, height, sourcePitch,
                               destinationPitch);
}
KENC_KERNEL(ConvertUYVYToYVU9)
{
    return Packed422ToYVU9(UYVY_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                           destinationPlaneHeight);
}

// YVYU is YUY2 with U and V exchanged. Naming the right layout matters, since the wrong one would
// still run but swap the two colour differences.
KENC_PACKED(ConvertYVYUToRGB24, YVYU_LAYOUT, RGB24, WholeUnits(width, 2), IN_ORDER, FastRgb24End(width))
KENC_PACKED(ConvertYVYUToRGB32, YVYU_LAYOUT, RGB32, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYVYUToRGB565, YVYU_LAYOUT, RGB565, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYVYUToRGB555, YVYU_LAYOUT, RGB555, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYVYUToUYVY, YVYU_LAYOUT, UYVY, CoveringUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYVYUToIYU2, YVYU_LAYOUT, IYU2, WholeUnits(width, 2), IN_ORDER)
KENC_PACKED(ConvertYVYUToY41P, YVYU_LAYOUT, Y41P, WholeUnits(width, 8), IN_ORDER)

KENC_KERNEL(ConvertYVYUToYVU9)
{
    return Packed422ToYVU9(YVYU_LAYOUT{source, sourcePitch}, destination, width, height, destinationPitch,
                           destinationPlaneHeight);
}

// Converts a single row, so both pitches are 0: with a height of 1 there is no next row to step
// to. A width of 640 reads 1280 bytes and writes 1920.
void ConvertYUY2RowToIYU2(const uint8_t* source, uint8_t* destination, int width)
{
    ConvertRowsOf(YUY2_LAYOUT{source, 0}, IYU2_WRITER{destination, 0}, WholeUnits(width, 2), 1,
                  ROW_ORDER::IN_ORDER);
}

// The same as ConvertYUY2RowToIYU2 but for the reader, so the destination again needs 3 bytes per
// pixel.
void ConvertUYVYRowToIYU2(const uint8_t* source, uint8_t* destination, int width)
{
    ConvertRowsOf(UYVY_LAYOUT{source, 0}, IYU2_WRITER{destination, 0}, WholeUnits(width, 2), 1,
                  ROW_ORDER::IN_ORDER);
}

// The way back from three bytes per pixel to two: a width of 640 reads 1920 bytes and writes 1280.
void ConvertIYU2RowToYUY2(const uint8_t* source, uint8_t* destination, int width)
{
    ConvertRowsOf(IYU2_LAYOUT{source, 0}, YUY2_WRITER{destination, 0}, WholeUnits(width, 2), 1,
                  ROW_ORDER::IN_ORDER);
}
