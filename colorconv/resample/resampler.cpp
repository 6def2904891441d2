/*
 * Scales whole pictures by splitting them into planes that a resampling context can take. Resample
 * checks the mode, has Build make the contexts when m_bRebuild is set, and runs the main context
 * over the luma plane or the packed picture; for the 4:2:0 formats ScaleChroma follows with the
 * second context. Interleaved chroma passes through m_SplitChroma and m_ScaledChroma, which Build
 * sizes, so ScaleChroma depends on a Build with the same settings. A failure in Build or in a run
 * releases both contexts and makes the next call build again.
 */
#include "colorconv/resample/resampler.h"

#include "colorconv/kernels/plane_split.h"
#include "colorconv/kernels/planes_420.h"
#include "colorconv/kernels/row_routines.h"

#include <cstdlib>

namespace {

HRESULT FromContextResult(int result)
{
    switch (result) {
    case RESAMPLE_OK: return S_OK;
    case RESAMPLE_E_OUTOFMEMORY: return E_OUTOFMEMORY;
    case RESAMPLE_E_POINTER: return E_POINTER;
    // RESAMPLE_E_INVALIDARG from CreateResampleContext falls here, so E_INVALIDARG comes only from
    // the checks that this class makes itself.
    default: return E_FAIL;
    }
}

bool IsThreePlane(eVIDEOFORMAT f)
{
    return f == VIDEOFORMAT_YV12 || f == VIDEOFORMAT_I420 || f == VIDEOFORMAT_IYUV;
}
// The 4:2:0 formats, whose chroma the resampler scales apart from the luma.
bool IsPlanar420(eVIDEOFORMAT f)
{
    return IsThreePlane(f) || f == VIDEOFORMAT_NV12 || f == VIDEOFORMAT_P010;
}

int ChromaSize(int luma)
{
    // Rounds up, so an odd last column or row keeps its chroma sample: 5 gives 3.
    return (luma + 1) >> 1;
}

}  // namespace

CResampler::CResampler() = default;

CResampler::~CResampler()
{
    ReleaseContexts();
}

void CResampler::ReleaseContexts()
{
    if (m_pContext) {
        FreeResampleContext(m_pContext);
        m_pContext = nullptr;
    }
    if (m_pChromaContext) {
        FreeResampleContext(m_pChromaContext);
        m_pChromaContext = nullptr;
    }
    // Without contexts the next Resample has to build, even if no setting changes.
    m_bRebuild = TRUE;
}

int CResampler::GetDestinationSize() const
{
    return std::abs(m_nDstPitch) * m_nDstPlaneHeight;
}

HRESULT CResampler::Build()
{
    ReleaseContexts();
    const auto mode = static_cast<unsigned>(m_nMode);
    int result;
    if (m_eFormat == VIDEOFORMAT_YVU9) {
        // Its chroma planes are a quarter of the luma plane each way, not the half that the 4:2:0 rules
        // assume.
        return E_INVALIDARG;
    }
    if (IsPlanar420(m_eFormat)) {
        const bool p010 = m_eFormat == VIDEOFORMAT_P010;
        const int sample = p010 ? 2 : 1;
        // Each plane is scaled as a grey picture. Modes 2 and 4 do not take 16-bit grey, so P010
        // ends in E_FAIL there unless the size stays the same.
        const eVIDEOFORMAT grey = p010 ? VIDEOFORMAT_KGRY16 : VIDEOFORMAT_GRAY8;
        result = CreateResampleContext(&m_pContext, m_nDstWidth, m_nDstHeight, 8 * sample, m_nSrcWidth,
                                       m_nSrcHeight, m_nSrcPitch, m_nDstPitch, grey, mode);
        if (result == RESAMPLE_OK) {
            const int scw = ChromaSize(m_nSrcWidth), sch = ChromaSize(m_nSrcHeight);
            const int dcw = ChromaSize(m_nDstWidth), dch = ChromaSize(m_nDstHeight);
            if (IsThreePlane(m_eFormat)) {
                // One context serves both chroma planes, as they share size and pitch.
                result = CreateResampleContext(&m_pChromaContext, dcw, dch, 8, scw, sch,
                                               ChromaPitch420(m_nSrcPitch), ChromaPitch420(m_nDstPitch), grey,
                                               mode);
            } else {
                // Room for two planes without padding: NV12 at 6 by 4 has two planes of 3 by 2, so
                // 12 bytes; P010 needs 24.
                if (!m_SplitChroma.Reserve(2 * sample * scw * sch) ||
                    !m_ScaledChroma.Reserve(2 * sample * dcw * dch)) {
                    ReleaseContexts();
                    return E_OUTOFMEMORY;
                }
                result = CreateResampleContext(&m_pChromaContext, dcw, dch, 8 * sample, scw, sch,
                                               sample * scw, sample * dcw, grey, mode);
            }
        }
    } else if (m_eFormat == VIDEOFORMAT_YUY2 || m_eFormat == VIDEOFORMAT_UYVY) {
        // The low bit is set if either width is odd; halving would then lose a pixel.
        if ((m_nSrcWidth | m_nDstWidth) & 1) {
            return E_INVALIDARG;
        }
        // Each group of two pixels is scaled as one 32-bit pixel, so luma and chroma stay together.
        result = CreateResampleContext(&m_pContext, m_nDstWidth / 2, m_nDstHeight, 32, m_nSrcWidth / 2,
                                       m_nSrcHeight, m_nSrcPitch, m_nDstPitch, VIDEOFORMAT_RGB32, mode);
    } else {
        result = CreateResampleContext(&m_pContext, m_nDstWidth, m_nDstHeight, m_nBitsPerPixel, m_nSrcWidth,
                                       m_nSrcHeight, m_nSrcPitch, m_nDstPitch, m_eFormat, mode);
    }
    if (result != RESAMPLE_OK) {
        ReleaseContexts();
        return FromContextResult(result);
    }
    m_bRebuild = FALSE;
    return S_OK;
}

HRESULT CResampler::ScaleChroma(const BYTE* pSrc, BYTE* pDst)
{
    // Plane heights, not picture heights, locate the chroma, as spare rows may lie below the luma.
    const CHROMA_420_PLANES srcPlanes = Chroma420Planes(m_nSrcPitch, m_nSrcPlaneHeight);
    const CHROMA_420_PLANES dstPlanes = Chroma420Planes(m_nDstPitch, m_nDstPlaneHeight);
    const BYTE* pSrcChroma = pSrc + srcPlanes.first;
    BYTE* pDstChroma = pDst + dstPlanes.first;
    const int scw = ChromaSize(m_nSrcWidth), sch = ChromaSize(m_nSrcHeight);
    const int dcw = ChromaSize(m_nDstWidth), dch = ChromaSize(m_nDstHeight);
    int result;
    if (IsThreePlane(m_eFormat)) {
        result = ResamplePicture(pSrcChroma, pDstChroma, m_pChromaContext);
        if (result == RESAMPLE_OK) {
            result = ResamplePicture(pSrc + srcPlanes.second, pDst + dstPlanes.second, m_pChromaContext);
        }
        return FromContextResult(result);
    }
    const bool p010 = m_eFormat == VIDEOFORMAT_P010;
    const int sample = p010 ? 2 : 1;
    BYTE* split = m_SplitChroma.GetData();
    BYTE* scaled = m_ScaledChroma.GetData();
    // The second plane starts right behind the first, in the room that Build reserved for it.
    BYTE* splitSecond = split + static_cast<ptrdiff_t>(sample) * scw * sch;
    BYTE* scaledSecond = scaled + static_cast<ptrdiff_t>(sample) * dcw * dch;
    (p010 ? SplitInterleavedPlane16 : SplitInterleavedPlane8)(pSrcChroma, split, splitSecond, scw, sch,
                                                              m_nSrcPitch, sample * scw);
    result = ResamplePicture(split, scaled, m_pChromaContext);
    if (result == RESAMPLE_OK) {
        result = ResamplePicture(splitSecond, scaledSecond, m_pChromaContext);
    }
    // The destination's interleaved chroma is written only once both planes are scaled.
    if (result == RESAMPLE_OK) {
        (p010 ? MergePlanes16 : MergePlanes8)(scaled, scaledSecond, pDstChroma, dcw, dch, sample * dcw,
                                              m_nDstPitch);
    }
    return FromContextResult(result);
}

HRESULT CResampler::Resample(const BYTE* pSrc, BYTE* pDst)
{
    // Needed although CreateResampleContext checks modes too: at equal sizes it accepts any
    // number.
    if (m_nMode != RESAMPLE_NEAREST && m_nMode != RESAMPLE_STEPPING && m_nMode != RESAMPLE_FILTER &&
        m_nMode != RESAMPLE_SPLINE) {
        return E_INVALIDARG;
    }
    if (m_bRebuild) {
        const HRESULT hr = Build();
        if (FAILED(hr)) {
            return hr;
        }
    }
    HRESULT hr = FromContextResult(ResamplePicture(pSrc, pDst, m_pContext));
    if (SUCCEEDED(hr) && IsPlanar420(m_eFormat)) {
        hr = ScaleChroma(pSrc, pDst);
    }
    if (FAILED(hr)) {
        // A null pSrc or pDst also ends here, so the call after it rebuilds.
        ReleaseContexts();
    }
    return hr;
}
