// GRAY8 and Y800 to the YUV formats: luma from the studio-range table, chroma neutral. Packed destinations
// are filled with neutral chroma first and then take the luma at their luma positions.
#include <cstring>

#include "colorconv/kernels/planes_420.h"
#include "colorconv/kernels/yuv_drive.h"

namespace {

uint8_t GreyLuma(int grey)
{
    return static_cast<uint8_t>(g_LumaRange[grey + 64]);
}

// Sets rows x |pitch| bytes, starting at the lower address of the rows, to neutral chroma.
void FillNeutral(BYTE* destination, int rows, int pitch)
{
    if (rows <= 0) {
        return;
    }
    const ptrdiff_t start = pitch < 0 ? static_cast<ptrdiff_t>(rows - 1) * pitch : 0;
    memset(destination + start, 128, static_cast<size_t>(rows) * (pitch < 0 ? -pitch : pitch));
}

// Neutral chroma, then the luma of `units` units of each row at the given offsets in each unit.
template <int kUnitPixels, int kUnitBytes, int... kLuma>
HRESULT GreyToPacked(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
                     int destinationPitch, ROW_ORDER order)
{
    FillNeutral(destination, height, destinationPitch);
    constexpr int kOffsets[] = {kLuma...};
    const int units = width > 0 ? width / kUnitPixels : 0;
    const int firstField = (height + 1) / 2;
    for (int i = 0; i < height; ++i) {
        const int other = i < firstField ? 2 * i : 2 * (i - firstField) + 1;
        const BYTE* s = RowAt(source, order == ROW_ORDER::FIELDS_OUT ? other : i, sourcePitch);
        BYTE* d = RowAt(destination, i, destinationPitch);
        for (int u = 0; u < units; ++u) {
            for (int k = 0; k < kUnitPixels; ++k) {
                d[u * kUnitBytes + kOffsets[k]] = GreyLuma(s[u * kUnitPixels + k]);
            }
        }
    }
    return S_OK;
}

void CopyLuma(const BYTE* source, BYTE* destination, int width, int rows, int sourcePitch,
              int destinationPitch)
{
    for (int r = 0; r < rows; ++r) {
        const BYTE* s = RowAt(source, r, sourcePitch);
        BYTE* d = RowAt(destination, r, destinationPitch);
        for (int x = 0; x < width; ++x) {
            d[x] = GreyLuma(s[x]);
        }
    }
}

// The luma of the even rows and columns of a 4:2:0 picture, and neutral chroma right after those rows.
void GreyToPlanar420Luma(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
                         int destinationPitch)
{
    const int h = height & ~1;
    CopyLuma(source, destination, width & ~1, h, sourcePitch, destinationPitch);
    FillNeutral(destination + static_cast<ptrdiff_t>(h) * destinationPitch, height / 2, destinationPitch);
}

}  // namespace

#define KENC_GREY(Name, order, ...)                                                                         \
    KENC_KERNEL(Name)                                                                                       \
    {                                                                                                       \
        return GreyToPacked<__VA_ARGS__>(source, destination, width, height, sourcePitch, destinationPitch, \
                                         order);                                                            \
    }

KENC_KERNEL(ConvertGRAY8ToIYU2)
{
    FillNeutral(destination, height, destinationPitch);
    for (int r = 0; r < height; ++r) {
        const BYTE* s = RowAt(source, r, sourcePitch);
        BYTE* d = RowAt(destination, r, destinationPitch);
        for (int x = 0; x < width; ++x) {
            d[3 * x + 1] = GreyLuma(s[x]);
        }
    }
    return S_OK;
}
KENC_GREY(ConvertGRAY8ToYUY2, ROW_ORDER::IN_ORDER, 2, 4, 0, 2)
KENC_GREY(ConvertGRAY8ToUYVY, ROW_ORDER::IN_ORDER, 2, 4, 1, 3)
KENC_GREY(ConvertGRAY8ToIUYV, ROW_ORDER::FIELDS_OUT, 2, 4, 1, 3)
KENC_GREY(ConvertGRAY8ToIYU1, ROW_ORDER::IN_ORDER, 4, 6, 1, 2, 4, 5)
KENC_GREY(ConvertGRAY8ToY41P, ROW_ORDER::IN_ORDER, 8, 12, 1, 3, 5, 7, 8, 9, 10, 11)
KENC_GREY(ConvertGRAY8ToIY41, ROW_ORDER::FIELDS_OUT, 8, 12, 1, 3, 5, 7, 8, 9, 10, 11)

KENC_KERNEL(ConvertGRAY8ToV210)
{
    const int groups = width > 0 ? width / 6 : 0;
    for (int r = 0; r < height; ++r) {
        const BYTE* s = RowAt(source, r, sourcePitch);
        BYTE* d = RowAt(destination, r, destinationPitch);
        for (int g = 0; g < groups; ++g, s += 6, d += 16) {
            int y[6];
            for (int k = 0; k < 6; ++k) {
                y[k] = GreyLuma(s[k]) * 4;
            }
            V210_WRITER::Put(d, 0x200, y[0], 0x200);
            V210_WRITER::Put(d + 4, y[1], 0x200, y[2]);
            V210_WRITER::Put(d + 8, 0x200, y[3], 0x200);
            V210_WRITER::Put(d + 12, y[4], 0x200, y[5]);
        }
    }
    return S_OK;
}

// The 4:2:0 kernels also put the neutral chroma where a reader finds it after the whole plane height, which a
// taller plane sets apart from the luma rows. NV12: the chroma rows there, with the full pitch.
KENC_KERNEL(ConvertGRAY8ToNV12)
{
    GreyToPlanar420Luma(source, destination, width, height, sourcePitch, destinationPitch);
    if (destinationPlaneHeight > (height & ~1) && height > 1) {
        FillNeutral(destination + static_cast<ptrdiff_t>(destinationPlaneHeight) * destinationPitch,
                    height / 2, destinationPitch);
    }
    return S_OK;
}

// YV12, I420 and IYUV: the rows of both chroma planes where Chroma420Planes puts them. An NV12 picture ends
// before the second plane's rows do.
KENC_KERNEL(ConvertGRAY8ToYV12)
{
    const int h = height & ~1;
    GreyToPlanar420Luma(source, destination, width, height, sourcePitch, destinationPitch);
    if (destinationPlaneHeight > h && height > 1) {
        const CHROMA_420_PLANES chroma = Chroma420Planes(destinationPitch, destinationPlaneHeight);
        FillNeutral(destination + chroma.first, height / 2, chroma.pitch);
        FillNeutral(destination + chroma.second, height / 2, chroma.pitch);
    }
    return S_OK;
}

KENC_KERNEL(ConvertGRAY8ToYVU9)
{
    const int h = height & ~3;
    CopyLuma(source, destination, width & ~3, h, sourcePitch, destinationPitch);
    if (h <= 0) {
        return S_OK;
    }
    // Both chroma planes' rows right after the luma rows; bottom-up, they run on towards lower addresses as
    // the luma rows do.
    const int chromaPitch = destinationPitch / 4;
    BYTE* fill = destination + static_cast<ptrdiff_t>(h) * destinationPitch;
    if (destinationPitch > 0) {
        memset(fill, 128, static_cast<size_t>(h) * destinationPitch / 8);
    } else {
        FillNeutral(fill, h / 2, chromaPitch);
    }
    if (destinationPlaneHeight > h) {
        // The real chroma planes: V at the plane height, U a sixteenth of the plane further.
        const ptrdiff_t plane = static_cast<ptrdiff_t>(destinationPitch) * destinationPlaneHeight;
        FillNeutral(destination + plane, h / 4, chromaPitch);
        FillNeutral(destination + plane + plane / 16, h / 4, chromaPitch);
    }
    return S_OK;
}
