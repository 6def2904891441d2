/*
 * Performs one step of a conversion chain: a kernel conversion, a resize or a letterbox. Run
 * branches on the kind of step, and each branch reads the picture state, writes into the step's
 * own buffer or the caller's target, and on success rewrites the state to describe that output, so
 * that the next step can read from it. SetConversion or SetResize has to come before Run, because
 * they supply the kernel or the resampler that it uses.
 */
#include "colorconv/transform.h"

#include <new>

#include "colorconv/resample/resampler.h"

CTransform::~CTransform()
{
    EmptyConvertParams(&m_Params);
    delete m_pResampler;
}

HRESULT CTransform::SetConversion(CONVERT_FUNC kernel, eVIDEOFORMAT source, eVIDEOFORMAT destination)
{
    // Refused before any member changes, so an earlier setup stays intact.
    if (!kernel) {
        return E_POINTER;
    }
    m_nKind = TRANSFORM_CONVERT;
    m_pfnConvert = kernel;
    m_eSrcFormat = source;
    m_eDstFormat = destination;
    // RunConversion trims the picture it hands on to multiples of these two values.
    GetVideoFormatGranularity(destination, &m_nGranularityX, &m_nGranularityY);
    return S_OK;
}

HRESULT CTransform::SetResize(eVIDEOFORMAT format)
{
    m_nKind = TRANSFORM_RESIZE;
    m_eSrcFormat = format;
    // The resampler is created on first use and kept for later calls; the destructor deletes it.
    if (!m_pResampler) {
        m_pResampler = new (std::nothrow) CResampler;
        if (!m_pResampler) {
            return E_OUTOFMEMORY;
        }
    }
    m_pResampler->SetFormat(format);
    // Palette indices cannot be averaged.
    const bool indexed = format == VIDEOFORMAT_PAL8 || format == VIDEOFORMAT_GRAY4 ||
                         format == VIDEOFORMAT_PAL4 || format == VIDEOFORMAT_GRAY1 ||
                         format == VIDEOFORMAT_PAL1;
    // Mode 1 can write the mean of two neighbours: indices 2 and 8 would give 5, an unrelated
    // palette entry.
    m_pResampler->SetMode(indexed ? 0 : 1);
    WORD bits = 0;
    GetVideoFormatBits(format, &bits, nullptr, nullptr);
    // P010 stores each 10-bit sample in a 16-bit word, so the resampler is given the word size.
    m_pResampler->SetBitsPerPixel(format == VIDEOFORMAT_P010 ? 16 : bits);
    return S_OK;
}

int RoundToGranularity(int side, int granularity)
{
    // Rounds down, except that a side never becomes 0: with granularity 2, 7 gives 6, but 1 gives
    // 2, which is more than was asked for.
    const int rounded = granularity == 2 ? side & ~1 : side - side % granularity;
    return rounded == 0 ? granularity : rounded;
}

HRESULT CTransform::Run(BOOL ownBuffer, PICTURE_STATE& picture, const PICTURE_TARGET& target)
{
    switch (m_nKind) {
    case TRANSFORM_CONVERT: return RunConversion(ownBuffer, picture, target);
    case TRANSFORM_RESIZE: return RunResize(ownBuffer, picture, target);
    case TRANSFORM_LETTERBOX: return RunLetterbox(ownBuffer, picture, target);
    default: return E_INVALIDARG;
    }
}

HRESULT CTransform::Run(BOOL ownBuffer, const BYTE** source, BYTE* destination, int* width, int* height,
                        int* sourcePitch, int* sourcePlaneHeight, int destinationWidth, int destinationHeight,
                        int destinationPitch, int destinationPlaneHeight)
{
    if (!source || !width || !height || !sourcePitch || !sourcePlaneHeight) {
        return E_POINTER;
    }
    PICTURE_STATE picture{*source, *width, *height, *sourcePitch, *sourcePlaneHeight};
    const HRESULT hr =
        Run(ownBuffer, picture,
            {destination, destinationWidth, destinationHeight, destinationPitch, destinationPlaneHeight});
    // The caller's variables are written back only on success; after a failure they still describe
    // the source picture.
    if (SUCCEEDED(hr)) {
        *source = picture.data;
        *width = picture.width;
        *height = picture.height;
        *sourcePitch = picture.pitch;
        *sourcePlaneHeight = picture.planeHeight;
    }
    return hr;
}

namespace {

// The output of a step: its own buffer laid out for the picture, or the caller's destination.
HRESULT Output(BOOL ownBuffer, KVCommon::CTempBuffer& buffer, eVIDEOFORMAT format, int width, int height,
               const PICTURE_TARGET& target, PICTURE_TARGET* out)
{
    // Without its own buffer the step writes straight to the caller's memory, and the picture size
    // passed in is not looked at.
    if (!ownBuffer) {
        *out = target;
        return S_OK;
    }
    if (width <= 0 || height <= 0) {
        return E_INVALIDARG;
    }
    if (!buffer.Ensure(format, width, height)) {
        return E_OUTOFMEMORY;
    }
    *out = {buffer.Data(), width, height, buffer.Stride(), buffer.PlaneHeight()};
    return S_OK;
}

}  // namespace

HRESULT CTransform::RunConversion(BOOL ownBuffer, PICTURE_STATE& picture, const PICTURE_TARGET& target)
{
    PICTURE_TARGET out;
    HRESULT hr = Output(ownBuffer, m_TempBuffer, m_eDstFormat, picture.width, picture.height, target, &out);
    if (FAILED(hr)) {
        return hr;
    }
    // The kernel gets the full picture size; only the state handed on is trimmed. With a
    // granularity of 2 by 2, a 101 by 51 picture continues as 100 by 50, while the pitch and plane
    // height remain those of the output buffer.
    hr = m_pfnConvert(picture.data, out.data, picture.width, picture.height, picture.pitch,
                      picture.planeHeight, out.pitch, out.planeHeight, &m_Params);
    if (FAILED(hr)) {
        return hr;
    }
    // A following kernel sees whole subsampling blocks only.
    picture = {out.data, picture.width - picture.width % m_nGranularityX,
               picture.height - picture.height % m_nGranularityY, out.pitch, out.planeHeight};
    return hr;
}

HRESULT CTransform::RunResize(BOOL ownBuffer, PICTURE_STATE& picture, const PICTURE_TARGET& target)
{
    // The width alone decides where both sides come from: once a resize width is set, its height
    // is used too, and a height of 0 is then refused rather than taken from the target.
    int width = m_nResizeWidth > 0 ? m_nResizeWidth : target.width;
    int height = m_nResizeWidth > 0 ? m_nResizeHeight : target.height;
    if (width <= 0 || height <= 0) {
        return E_INVALIDARG;
    }
    // Looked up here for the format being resized, since the granularity members are filled by
    // SetConversion for its destination format.
    int gx = 1, gy = 1;
    GetVideoFormatGranularity(m_eSrcFormat, &gx, &gy);
    // Rounding can enlarge a side: a target 1 wide with granularity 2 becomes 2 and fails the
    // check below.
    width = RoundToGranularity(width, gx);
    height = RoundToGranularity(height, gy);
    // Every later step works at this size, so it must fit the caller's destination.
    if (width > target.width || height > target.height) {
        return E_INVALIDARG;
    }
    PICTURE_TARGET out;
    HRESULT hr = Output(ownBuffer, m_TempBuffer, m_eSrcFormat, width, height, target, &out);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* into = out.data;
    int innerWidth = width, innerHeight = height;
    // With a letterbox size set, the resampler fills only an inner rectangle, and Letterbox
    // supplies its start address in `into`. For a 640 by 480 frame with a 640 by 360 letterbox,
    // the picture is scaled to 640 by 360.
    if (m_nLetterboxWidth > 0) {
        innerWidth = m_nLetterboxWidth;
        innerHeight = m_nLetterboxHeight;
        hr = Letterbox(m_eSrcFormat, nullptr, {out.data, width, height, out.pitch, out.planeHeight},
                       innerWidth, innerHeight, &into);
        if (FAILED(hr)) {
            return hr;
        }
    }
    // The geometry is set on every run because the incoming picture may differ. The destination
    // pitch and plane height are those of the whole frame even for an inner rectangle, so that its
    // rows and planes fall in the right places.
    m_pResampler->SetSourceWidth(picture.width);
    m_pResampler->SetSourceHeight(picture.height);
    m_pResampler->SetSourcePitch(picture.pitch);
    m_pResampler->SetSourcePlaneHeight(picture.planeHeight);
    m_pResampler->SetDestinationWidth(innerWidth);
    m_pResampler->SetDestinationHeight(innerHeight);
    m_pResampler->SetDestinationPitch(out.pitch);
    m_pResampler->SetDestinationPlaneHeight(out.planeHeight);
    hr = m_pResampler->Resample(picture.data, into);
    if (FAILED(hr)) {
        return hr;
    }
    // The state describes the whole frame, including the area around a letterboxed picture.
    picture = {out.data, width, height, out.pitch, out.planeHeight};
    return hr;
}

HRESULT CTransform::RunLetterbox(BOOL ownBuffer, PICTURE_STATE& picture, const PICTURE_TARGET& target)
{
    PICTURE_TARGET out;
    // The output takes the target's size even in the step's own buffer, because the frame is
    // larger than or equal to the picture placed in it.
    HRESULT hr = Output(ownBuffer, m_TempBuffer, m_eSrcFormat, target.width, target.height, target, &out);
    if (FAILED(hr)) {
        return hr;
    }
    out.width = target.width;
    out.height = target.height;
    // Here the existing picture is passed along, whereas RunResize passes null and has the
    // resampler write the inner picture afterwards.
    hr = Letterbox(m_eSrcFormat, &picture, out, m_nLetterboxWidth, m_nLetterboxHeight, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    picture = {out.data, out.width, out.height, out.pitch, out.planeHeight};
    return hr;
}
