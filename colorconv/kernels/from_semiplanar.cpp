// Kernels whose source is NV12 or P010, other than the encoder's copy.
#include "colorconv/kernels/plane_copy.h"
#include "colorconv/kernels/plane_split.h"
#include "colorconv/kernels/planes_420.h"
#include "colorconv/kernels/yuv_drive.h"

namespace {

// The destination's chroma planes where Chroma420Planes puts them.
template <bool kYv12, typename Split>
HRESULT SplitTo420(Split split, const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
                   int sourcePlaneHeight, int destinationPitch, int destinationPlaneHeight)
{
    const CHROMA_420_PLANES chroma = Chroma420Planes(destinationPitch, destinationPlaneHeight);
    BYTE* first = destination + chroma.first;
    BYTE* second = destination + chroma.second;
    return split(source, destination, kYv12 ? second : first, kYv12 ? first : second, width, height,
                 sourcePitch, sourcePlaneHeight, destinationPitch);
}

template <int kBytes>
HRESULT SemiplanarToIYU2(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
                         int sourcePlaneHeight, int destinationPitch)
{
    const SEMIPLANAR_LAYOUT<kBytes> reader{
        source, source + Chroma420Planes(sourcePitch, sourcePlaneHeight).first, sourcePitch};
    ConvertRowsOf(reader, IYU2_WRITER{destination, destinationPitch}, WholeUnits(width, 2), height & ~1,
                  ROW_ORDER::IN_ORDER);
    return S_OK;
}

// A sample routine over the luma rows, then over the (height + 1) / 2 rows of interleaved chroma, width
// samples each, of two pictures shaped as NV12.
using SAMPLE_ROWS = void (*)(const uint8_t*, uint8_t*, int, int, int, int);
void OverBothPlanes(SAMPLE_ROWS rows, const BYTE* source, BYTE* destination, int width, int height,
                    int sourcePitch, int sourcePlaneHeight, int destinationPitch, int destinationPlaneHeight)
{
    rows(source, destination, width, height, sourcePitch, destinationPitch);
    rows(source + static_cast<ptrdiff_t>(sourcePitch) * sourcePlaneHeight,
         destination + static_cast<ptrdiff_t>(destinationPitch) * destinationPlaneHeight, width,
         (height + 1) / 2, sourcePitch, destinationPitch);
}

}  // namespace

#define KENC_SPLIT(Name, kYv12, split)                                                                      \
    KENC_KERNEL(Name)                                                                                       \
    {                                                                                                       \
        return SplitTo420<kYv12>(split, source, destination, width, height, sourcePitch, sourcePlaneHeight, \
                                 destinationPitch, destinationPlaneHeight);                                 \
    }

KENC_SPLIT(ConvertNV12ToYV12, true, SplitNV12ToPlanar420)
KENC_SPLIT(ConvertNV12ToI420, false, SplitNV12ToPlanar420)
KENC_SPLIT(ConvertP010ToYV12, true, ConvertP010ToPlanar420)
KENC_SPLIT(ConvertP010ToI420, false, ConvertP010ToPlanar420)

KENC_KERNEL(ConvertNV12ToIYU2)
{
    return SemiplanarToIYU2<1>(source, destination, width, height, sourcePitch, sourcePlaneHeight,
                               destinationPitch);
}

KENC_KERNEL(ConvertP010ToIYU2)
{
    return SemiplanarToIYU2<2>(source, destination, width, height, sourcePitch, sourcePlaneHeight,
                               destinationPitch);
}

KENC_KERNEL(ConvertNV12ToP010)
{
    OverBothPlanes(WidenToP010, source, destination, width, height, sourcePitch, sourcePlaneHeight,
                   destinationPitch, destinationPlaneHeight);
    return S_OK;
}

// No route uses it: the high bytes give an NV12 picture, but the conversion is not offered.
KENC_KERNEL(ConvertP010ToNV12)
{
    OverBothPlanes(ExtractHighBytes, source, destination, width, height, sourcePitch, sourcePlaneHeight,
                   destinationPitch, destinationPlaneHeight);
    return E_NOTIMPL;
}

// P010's planes are NV12's with two bytes per sample; whole rows are copied alike.
KENC_SAME_AS(CopyP010, CopyNV12)
