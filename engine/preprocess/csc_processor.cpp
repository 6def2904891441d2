// The worker of the colour-conversion plug-in's tasks: it maps the task's two frames and converts a stripe.
#include <algorithm>

#include "engine/preprocess/csc_plugin.h"
#include "engine/preprocess/rgb4_nv12.h"

namespace {

// In RGB4 the blue, green and red bytes of a pixel lie side by side, so the lowest of the three
// pointers is where the picture starts: B at 1000, G at 1001 and R at 1002 give 1000.
const mfxU8* FirstPixelByte(const mfxFrameData& data)
{
    return std::min({data.R, data.G, data.B});
}

// All three pointers must be set before FirstPixelByte is used, since a null one would win its
// minimum.
bool HasColourPlanes(const mfxFrameData& data)
{
    return data.R && data.G && data.B;
}

// The output frame's time for the trace: milliseconds of a 90 kHz stamp, within two billion.
}  // namespace

mfxStatus ConvertRGB4ToNV12Stripe(const mfxFrameData* pInData, const mfxFrameInfo* pInInfo,
                                  mfxFrameData* pOutData, const mfxFrameInfo* pOutInfo,
                                  const CSCStripe* pStripe)
{
    if (!pInData || !pInInfo || !pOutData || !pOutInfo || !pStripe) {
        return MFX_ERR_NULL_PTR;
    }
    if (!HasColourPlanes(*pInData) || !pOutData->Y || !pOutData->UV) {
        return MFX_ERR_NULL_PTR;
    }
    const ptrdiff_t pitch = pInData->Pitch;
    // A bottom-up picture is read from its last row backwards: with CropH 1080 and firstRow 0 the
    // source starts at row 1079, and the negated pitch below walks up from there.
    const int sourceRow = pStripe->bBottomUp ? pInInfo->CropH - 1 - pStripe->firstRow : pStripe->firstRow;
    const mfxU8* src = FirstPixelByte(*pInData) + 4 * pInInfo->CropX + sourceRow * pitch;
    const ptrdiff_t outPitch = pOutData->Pitch;
    mfxU8* luma = pOutData->Y + pOutInfo->CropX + outPitch * pOutInfo->CropY;
    // NV12 has one chroma row for two luma rows, but a U/V pair is as wide as two luma bytes.
    // CropY is therefore halved and CropX is not: a crop of 16, 8 moves 16 bytes along and 4 rows
    // down.
    mfxU8* chroma = pOutData->UV + pOutInfo->CropX + outPitch * (pOutInfo->CropY / 2);
    ConvertRGB4ToNV12(src, pStripe->bBottomUp ? -pitch : pitch, luma, chroma, outPitch, outPitch,
                      pInInfo->CropW, pStripe->lastRow - pStripe->firstRow + 1);
    return MFX_ERR_NONE;
}

mfxStatus CSCProcessor::SetAllocator(mfxFrameAllocator* pAllocator)
{
    m_pAllocator = pAllocator;
    return MFX_ERR_NONE;
}

mfxStatus CSCProcessor::Init(mfxFrameSurface1* pIn, mfxFrameSurface1* pOut)
{
    if (!pIn || !pOut) {
        return MFX_ERR_NULL_PTR;
    }
    m_pIn = pIn;
    m_pOut = pOut;
    return MFX_ERR_NONE;
}

mfxStatus LockFrameSurface(mfxFrameAllocator* pAllocator, mfxFrameSurface1* pSurface)
{
    if (!pSurface) {
        return MFX_ERR_NULL_PTR;
    }
    // In the SDK's frame data Y shares its storage with R, so this one test serves both the NV12
    // and the RGB4 surface.
    if (pSurface->Data.Y) {
        // Mapped already: only memory of its own may be read in place.
        return pSurface->Data.MemId ? MFX_ERR_UNSUPPORTED : MFX_ERR_NONE;
    }
    if (!pAllocator) {
        return MFX_ERR_NULL_PTR;
    }
    return pAllocator->Lock(pAllocator->pthis, pSurface->Data.MemId, &pSurface->Data);
}

mfxStatus UnlockFrameSurface(mfxFrameAllocator* pAllocator, mfxFrameSurface1* pSurface)
{
    if (!pSurface) {
        return MFX_ERR_NULL_PTR;
    }
    // A surface without a memory id was mapped by its owner, so its pointers must stay as they
    // are.
    if (!pSurface->Data.Y || !pSurface->Data.MemId) {
        return MFX_ERR_NONE;
    }
    if (!pAllocator) {
        return MFX_ERR_NULL_PTR;
    }
    return pAllocator->Unlock(pAllocator->pthis, pSurface->Data.MemId, &pSurface->Data);
}

mfxStatus CSCProcessor::LockSurface(mfxFrameSurface1* pSurface)
{
    return LockFrameSurface(m_pAllocator, pSurface);
}

mfxStatus CSCProcessor::UnlockSurface(mfxFrameSurface1* pSurface)
{
    return UnlockFrameSurface(m_pAllocator, pSurface);
}

mfxStatus CSCProcessor::Process(const CSCStripe* pStripe)
{
    // Init stores both surfaces or neither, so testing the input covers the output too.
    if (!pStripe || !m_pIn) {
        return MFX_ERR_NULL_PTR;
    }
    mfxStatus sts = LockSurface(m_pIn);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    sts = LockSurface(m_pOut);
    if (sts != MFX_ERR_NONE) {
        // The input is already mapped here, and the caller has no way of knowing that, so it is
        // released before the error goes back.
        UnlockSurface(m_pIn);
        return sts;
    }
    // From here on both frames are mapped, so a refused format only sets the status and still runs
    // through the two unlocks.
    if (m_pIn->Info.FourCC != MFX_FOURCC_RGB4) {
        sts = MFX_ERR_UNSUPPORTED;
    } else if (HasColourPlanes(m_pIn->Data)) {
        ConvertRGB4ToNV12Stripe(&m_pIn->Data, &m_pIn->Info, &m_pOut->Data, &m_pOut->Info, pStripe);
    }
    UnlockSurface(m_pIn);
    UnlockSurface(m_pOut);
    return sts;
}
