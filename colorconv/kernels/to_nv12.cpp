// The six kernels that turn the encoder's input formats into NV12. The picture functions own the planes,
// pitches and odd sizes; the rows in g_Nv12Rows own the pixels.
#include "colorconv/kernels/kernels.h"
#include "colorconv/kernels/nv12_rows.h"
#include "colorconv/kernels/plane_copy.h"
#include "colorconv/kernels/planes_420.h"

// The callers decide which stored plane is U and which is V; this function always passes U to the
// row routine first. The source planes may lie anywhere, but both chroma planes must use the pitch
// that ChromaPitch420 derives from the luma pitch.
HRESULT ConvertPlanar420ToNV12(const BYTE* y, BYTE* destination, const BYTE* u, const BYTE* v, int width,
                               int height, int sourcePitch, int destinationPitch, int destinationPlaneHeight)
{
    CopyPlaneRows(y, destination, height, sourcePitch, destinationPitch);
    // The chroma starts after the allocated luma rows, not after the visible ones: with a pitch of
    // 1920 and a plane height of 1088 it lies at byte 2088960, even if `height` is 1080. The cast
    // makes the product pointer-sized before it can overflow an int.
    BYTE* uv = destination + static_cast<ptrdiff_t>(destinationPitch) * destinationPlaneHeight;
    // Rounds away from zero: 1921 gives 961 and -1921 gives -961.
    const int chromaPitch = ChromaPitch420(sourcePitch);
    // Rounds up so that an odd last luma row gets chroma: 5 rows give 3.
    for (int k = 0; k < (height + 1) / 2; ++k) {
        g_Nv12Rows.interleave(u, v, uv, width / 2);
        // The interleaved row advances by the full pitch, the separate U and V rows by half of it.
        uv += destinationPitch;
        u += chromaPitch;
        v += chromaPitch;
    }
    return S_OK;
}

HRESULT ConvertI420ToNV12(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
                          int sourcePlaneHeight, int destinationPitch, int destinationPlaneHeight,
                          CONVERT_PARAMS*)
{
    // The offsets come from the source's plane height, so padding rows below the picture are
    // skipped.
    const CHROMA_420_PLANES chroma = Chroma420Planes(sourcePitch, sourcePlaneHeight);
    return ConvertPlanar420ToNV12(source, destination, source + chroma.first, source + chroma.second, width,
                                  height, sourcePitch, destinationPitch, destinationPlaneHeight);
}

HRESULT ConvertYV12ToNV12(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
                          int sourcePlaneHeight, int destinationPitch, int destinationPlaneHeight,
                          CONVERT_PARAMS*)
{
    // YV12 stores V first, so the second plane is passed as U and the first as V.
    const CHROMA_420_PLANES chroma = Chroma420Planes(sourcePitch, sourcePlaneHeight);
    return ConvertPlanar420ToNV12(source, destination, source + chroma.second, source + chroma.first, width,
                                  height, sourcePitch, destinationPitch, destinationPlaneHeight);
}

namespace {

using PACKED_ROW_PAIR = void (*)(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int);

// Walks the picture two luma rows at a time, each pair giving one chroma row; `rowPair` carries
// the byte order of the source format.
HRESULT ConvertPacked422ToNV12(PACKED_ROW_PAIR rowPair, const BYTE* source, BYTE* destination, int width,
                               int height, int sourcePitch, int destinationPitch, int destinationPlaneHeight)
{
    if (height <= 0 || width <= 0) {
        return S_OK;
    }
    BYTE* uv = destination + Chroma420Planes(destinationPitch, destinationPlaneHeight).first;
    for (int k = 0; k < (height + 1) / 2; ++k) {
        const BYTE* s0 = source + static_cast<ptrdiff_t>(2 * k) * sourcePitch;
        BYTE* d0 = destination + static_cast<ptrdiff_t>(2 * k) * destinationPitch;
        const bool pair = 2 * k + 1 < height;
        // With an odd height the last row has no partner: it is passed as both sources, and a null
        // second luma row tells the routine there is nothing more to write. For a height of 5 this
        // happens at k = 2, with row 4.
        rowPair(s0, pair ? s0 + sourcePitch : s0, d0, pair ? d0 + destinationPitch : nullptr, uv, width);
        uv += destinationPitch;
    }
    return S_OK;
}

}  // namespace

// The unnamed parameter is the source plane height, which a packed format with a single plane does
// not need.
HRESULT ConvertYUY2ToNV12(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch, int,
                          int destinationPitch, int destinationPlaneHeight, CONVERT_PARAMS*)
{
    return ConvertPacked422ToNV12(g_Nv12Rows.yuy2, source, destination, width, height, sourcePitch,
                                  destinationPitch, destinationPlaneHeight);
}

HRESULT ConvertUYVYToNV12(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch, int,
                          int destinationPitch, int destinationPlaneHeight, CONVERT_PARAMS*)
{
    return ConvertPacked422ToNV12(g_Nv12Rows.uyvy, source, destination, width, height, sourcePitch,
                                  destinationPitch, destinationPlaneHeight);
}

HRESULT ConvertRGB32ToNV12(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch, int,
                           int destinationPitch, int destinationPlaneHeight, CONVERT_PARAMS*)
{
    // Only whole 2x2 blocks are converted, so a 5x5 picture yields 4x4 and its last column and row
    // are not written. The packed 4:2:2 kernels above keep an odd last row.
    width &= ~1;
    height &= ~1;
    if (height < 2) {
        return S_OK;
    }
    BYTE* uv = destination + Chroma420Planes(destinationPitch, destinationPlaneHeight).first;
    for (int k = 0; k < height / 2; ++k) {
        const BYTE* s0 = source + static_cast<ptrdiff_t>(2 * k) * sourcePitch;
        BYTE* d0 = destination + static_cast<ptrdiff_t>(2 * k) * destinationPitch;
        // Both rows exist because the height is even by now. The count is in pixel pairs, while
        // the packed 4:2:2 rows take pixels.
        g_Nv12Rows.rgb32(s0, s0 + sourcePitch, d0, d0 + destinationPitch, uv, width / 2);
        uv += destinationPitch;
    }
    return S_OK;
}

// The width is unused, as rows are copied by pitch and height alone.
HRESULT CopyNV12(const BYTE* source, BYTE* destination, int, int height, int sourcePitch,
                 int sourcePlaneHeight, int destinationPitch, int destinationPlaneHeight, CONVERT_PARAMS*)
{
    CopyPlaneRows(source, destination, height, sourcePitch, destinationPitch);
    // Each side finds its chroma from its own pitch and plane height, so the two pictures may be
    // padded differently. The interleaved chroma keeps the full pitch, and a height of 5 copies 3
    // rows of it.
    CopyPlaneRows(source + Chroma420Planes(sourcePitch, sourcePlaneHeight).first,
                  destination + Chroma420Planes(destinationPitch, destinationPlaneHeight).first,
                  ChromaRows420(height), sourcePitch, destinationPitch);
    return S_OK;
}
