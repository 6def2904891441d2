#include "engine/core/own_converter.h"

#include <algorithm>

#include "colorconv/converter.h"
#include "engine/preprocess/csc_plugin.h"

namespace {

// The first byte of a packed RGB4 pixel: readers take the smallest of the three colour pointers.
const mfxU8* FirstByte(const mfxFrameSurface1& surface)
{
    const mfxFrameData& data = surface.Data;
    if (surface.Info.FourCC == MFX_FOURCC_RGB4 && data.R && data.G && data.B) {
        return std::min({data.R, data.G, data.B});
    }
    return data.Y;
}

// The rows from the start of one plane to the next, as the input's pointers place them; a bitmap may be
// taller than the picture it carries.
int PlaneHeight(const mfxFrameSurface1& surface)
{
    const mfxFrameData& data = surface.Data;
    const mfxFrameInfo& info = surface.Info;
    const int pictureRows = std::max<int>(info.Height, info.CropY + info.CropH);
    if (data.Pitch == 0) {
        return pictureRows;
    }
    const mfxU8* chroma = nullptr;
    switch (info.FourCC) {
    case MFX_FOURCC_NV12: chroma = data.UV; break;
    case MFX_FOURCC_YV12: chroma = data.U && data.V ? std::min(data.U, data.V) : nullptr; break;
    default: return pictureRows;
    }
    if (!chroma || chroma <= data.Y) {
        return pictureRows;
    }
    return static_cast<int>((chroma - data.Y) / data.Pitch);
}

}  // namespace

eVIDEOFORMAT FourccToVideoFormat(mfxU32 fourcc, BOOL bI420)
{
    switch (fourcc) {
    case MFX_FOURCC_NV12: return VIDEOFORMAT_NV12;
    case MFX_FOURCC_YV12: return bI420 ? VIDEOFORMAT_I420 : VIDEOFORMAT_YV12;
    case MFX_FOURCC_YUY2: return VIDEOFORMAT_YUY2;
    case MFX_FOURCC_RGB4: return VIDEOFORMAT_RGB32;
    case MFX_FOURCC_UYVY: return VIDEOFORMAT_UYVY;
    default: return VIDEOFORMAT_UNKNOWN;
    }
}

OwnConverter::~OwnConverter()
{
    ReleaseOwnConverter();
}

void OwnConverter::InitOwnConverter(const mfxVideoParam* par, BOOL bI420, mfxStatus* pStatus)
{
    pConverter = nullptr;
    CColorSpaceConverter* converter = nullptr;
    const HRESULT hr = CColorSpaceConverter::Create(FourccToVideoFormat(par->vpp.In.FourCC, bI420),
                                                    VIDEOFORMAT_NV12, FALSE, &converter);
    if (FAILED(hr)) {
        delete converter;
        *pStatus = MFX_ERR_UNSUPPORTED;
        return;
    }
    if (!converter) {
        *pStatus = MFX_ERR_MEMORY_ALLOC;
        return;
    }
    pConverter = converter;
}

void OwnConverter::ReleaseOwnConverter()
{
    delete pConverter;
    pConverter = nullptr;
}

mfxStatus OwnConverter::ConvertFrame(const mfxFrameSurface1* pIn, mfxFrameSurface1* pOut) const
{
    if (!pConverter || !pIn || !pOut || !pIn->Data.Y || !pOut->Data.Y) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxFrameInfo& out = pOut->Info;
    const int planeHeight = PlaneHeight(*pIn);
    int pitch = pIn->Data.Pitch;
    const mfxU8* source = FirstByte(*pIn);
    if (bBottomUp) {
        // The first displayed row is the bitmap's last row in memory.
        source += static_cast<ptrdiff_t>(planeHeight - 1) * pitch;
        pitch = -pitch;
    }
    // The converter does not resize: it converts the picture that the surfaces share, the input's even size.
    const HRESULT hr = pConverter->Convert(source, pOut->Data.Y, out.CropW, out.CropH, pitch, planeHeight,
                                           out.CropW, out.CropH, pOut->Data.Pitch, out.Height);
    return hr == S_OK ? MFX_ERR_NONE : MFX_ERR_UNSUPPORTED;
}

mfxStatus OwnConverter::ConvertOwnSurface(mfxFrameSurface1* pIn, mfxFrameSurface1* pOut) const
{
    return ConvertFrame(pIn, pOut);
}

mfxStatus OwnConverter::LockOwnSurface(mfxFrameSurface1* pSurface) const
{
    return LockFrameSurface(pAllocator, pSurface);
}

mfxStatus OwnConverter::UnlockOwnSurface(mfxFrameSurface1* pSurface) const
{
    return UnlockFrameSurface(pAllocator, pSurface);
}
