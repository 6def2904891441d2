// The transform's input side of type negotiation: the uncompressed types it offers and accepts, and what
// committing one does to the engine.
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <mfapi.h>
#include <mferror.h>

#include <cassert>
#include <cstdlib>

#include "common/media/guids.h"
#include "common/media/mediatype.h"
#include "common/trace/names.h"
#include "common/trace/trace.h"
#include "h265/iencodermf/mft_encoder.h"
#include "h265/iencodermf/mft_type_common.h"
#include "platform/mf/media_type_conversion.h"

namespace {

// Offers, checks and commits the uncompressed input type. SetInputType drives the work: it refuses
// a change while output is queued, has the type converted and checked without altering the
// transform, ends a running stream if the type differs, and then commits. Committing sets the
// engine first and the transform's own members afterwards, so a refused type leaves the previous
// one in place. A new picture size also drops the output type, which the host must then set again.
constexpr LONG MAX_WIDTH = 8192;
constexpr LONG MAX_HEIGHT = 4096;
constexpr LONG MIN_SIDE = 2;
constexpr DWORD INPUT_TYPE_COUNT = 5;

// The order here is the order in which GetInputAvailableType offers the formats.
const GUID* const INPUT_SUBTYPES[INPUT_TYPE_COUNT] = {&KSUBTYPE_NV12, &KSUBTYPE_YV12, &KSUBTYPE_I420,
                                                      &KSUBTYPE_YUY2, &MEDIASUBTYPE_RGB32};

}  // namespace

// Offers only the major type and subtype; size, frame rate and the rest are for the host to add
// before SetInputType.
STDMETHODIMP CMFH265EncVideo::GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                                    IMFMediaType** ppType)
{
    if (!ppType) {
        return E_INVALIDARG;
    }
    Guard lock(m_csTransform);
    if (dwInputStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    if (dwTypeIndex >= INPUT_TYPE_COUNT) {
        return MF_E_NO_MORE_TYPES;
    }
    IMFMediaType* type = nullptr;
    HRESULT hr = MFCreateMediaType(&type);
    if (FAILED(hr)) {
        return hr;
    }
    if (FAILED(hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) ||
        FAILED(hr = type->SetGUID(MF_MT_SUBTYPE, *INPUT_SUBTYPES[dwTypeIndex]))) {
        type->Release();
        return hr;
    }
    *ppType = type;
    return S_OK;
}

// Changes no member, so it also serves test-only requests. *pConverted is written only on success.
HRESULT CMFH265EncVideo::CheckInputType(IMFMediaType* pType, CMediaType* pConverted)
{
    assert(pType && "pmt != NULL");
    GUID major{}, subtype{};
    HRESULT hr = pType->GetGUID(MF_MT_MAJOR_TYPE, &major);
    if (FAILED(hr) || FAILED(hr = pType->GetGUID(MF_MT_SUBTYPE, &subtype))) {
        return hr;
    }
    if (major != MFMediaType_Video) {
        return MF_E_INVALIDMEDIATYPE;
    }
    CMediaType am;
    if (FAILED(hr = ConvertMFTypeToAMMediaType(pType, GUID_NULL, &am))) {
        return hr;
    }
    BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&am);
    if (am.majortype != MEDIATYPE_Video ||
        (am.formattype != FORMAT_VideoInfo && am.formattype != FORMAT_VideoInfo2) || !bih) {
        return E_INVALIDARG;
    }
    const GUID& st = am.subtype;
    // IYUV is accepted here although it is not among the offered types.
    const bool planar420 =
        st == KSUBTYPE_YV12 || st == KSUBTYPE_I420 || st == KSUBTYPE_IYUV || st == KSUBTYPE_NV12;
    if (!planar420 && st != KSUBTYPE_YUY2 && st != MEDIASUBTYPE_RGB32) {
        return E_INVALIDARG;
    }
    const LONG width = bih->biWidth;
    const LONG height = std::abs(bih->biHeight);
    // The height limit applies to the absolute value, since a negative biHeight only tells the row
    // order.
    if (width <= 0 || height <= 0 || width > MAX_WIDTH || height > MAX_HEIGHT) {
        return E_FAIL;
    }
    // 4:2:0 formats share one chroma sample between 2x2 pixels, so both sides must be even; YUY2
    // shares it between two pixels of a row, so only the width must be. 1920x1081 fails as NV12
    // and passes this test as YUY2.
    if ((planar420 && ((width | height) & 1)) || (st == KSUBTYPE_YUY2 && (width & 1))) {
        return E_FAIL;
    }
    RECT source{}, target{};
    GetVideoRects(&am, &source, &target);
    // An all-zero rectangle means that no source area was given, and the checks on it are skipped.
    const bool hasSource = source.left || source.top || source.right || source.bottom;
    if (hasSource && (source.left < 0 || source.top < 0 || source.right > width || source.bottom > height ||
                      source.right - source.left < MIN_SIDE || source.bottom - source.top < MIN_SIDE)) {
        return E_FAIL;
    }
    LONG pictureWidth = 0, pictureHeight = 0;
    PictureSize(am, *bih, &pictureWidth, &pictureHeight);
    if (pictureWidth < MIN_SIDE || pictureHeight < MIN_SIDE) {
        return E_FAIL;
    }
    // A negative stride stores the picture bottom-up. The encoder reads YUV rows top-down only, and would
    // turn such a picture upside down.
    UINT32 stride = 0;
    // The attribute is stored unsigned: a stride of -3840 arrives as 0xFFFFF100 and shows its sign
    // only after the cast. A type without the attribute passes.
    if (st != MEDIASUBTYPE_RGB32 && SUCCEEDED(pType->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)) &&
        static_cast<INT32>(stride) < 0) {
        return MF_E_INVALIDMEDIATYPE;
    }
    TracePrintf("\nH265E.CheckInputType: checking %s", GetMediaTypeText(&am));
    // With 0 bits per pixel, GetInputStreamInfo would compute a size of 0 and fail, so the count
    // is filled in before the type is copied out.
    if (bih->biBitCount == 0) {
        bih->biBitCount = 24;
    }
    // The engine's own rules (the largest picture in each format, the frame rate and the rest) judge the
    // type, without touching the parameters that it streams with.
    if (CheckInputMediaType(&am) != S_OK) {
        return MF_E_INVALIDMEDIATYPE;
    }
    *pConverted = am;
    return S_OK;
}

HRESULT CMFH265EncVideo::CommitInputType(IMFMediaType* pType, const CMediaType& converted)
{
    CMediaType copy = converted;
    // A type that the engine refuses leaves the committed one in force.
    if (FAILED(SetInputMediaType(&copy))) {
        if (m_bHasInputAM) {
            // The attempt may have disturbed the engine's type, so the committed one is set again.
            SetInputMediaType(&m_InputAM);
        }
        return MF_E_INVALIDMEDIATYPE;
    }
    // A new picture size invalidates the output type built for the old one.
    if (m_bHasInputAM) {
        // Neither header is tested for null because CheckInputType refuses a type without one.
        const BITMAPINFOHEADER* oldHeader = GetBitmapInfoHeader(&m_InputAM);
        const BITMAPINFOHEADER* newHeader = GetBitmapInfoHeader(&copy);
        LONG ow = 0, oh = 0, nw = 0, nh = 0;
        PictureSize(m_InputAM, *oldHeader, &ow, &oh);
        PictureSize(copy, *newHeader, &nw, &nh);
        if ((ow != nw || oh != nh) && m_pOutputType) {
            m_pOutputType->Release();
            m_pOutputType = nullptr;
        }
    }
    // The new reference is taken before the old one is released: the host may pass the very object
    // already held, and releasing first could destroy it.
    pType->AddRef();
    if (m_pInputType) {
        m_pInputType->Release();
    }
    m_pInputType = pType;
    m_InputAM = copy;
    m_bHasInputAM = TRUE;
    InputPin()->SetMediaType(&m_InputAM);
    return S_OK;
}

HRESULT CMFH265EncVideo::EndStreamForTypeChange()
{
    if (!m_bStreaming) {
        return S_OK;
    }
    StopStreamingNow();
    m_bStreaming = FALSE;
    // Stopping drains the stream, which can leave finished output in the queue. The host then gets
    // this error, collects the output and calls again; that call finds streaming off and goes
    // through.
    return GetOutputCount() != 0 ? MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING : S_OK;
}

STDMETHODIMP CMFH265EncVideo::SetInputType(DWORD dwInputStreamID, IMFMediaType* pType, DWORD dwFlags)
{
    if (dwFlags & ~static_cast<DWORD>(MFT_SET_TYPE_TEST_ONLY)) {
        return E_INVALIDARG;
    }
    Guard lock(m_csTransform);
    if (!pType) {
        // Only the pointer goes. m_InputAM and m_bHasInputAM stay, so the next type is still
        // compared with the last committed one, and TypesSet is false until then.
        if (m_pInputType) {
            m_pInputType->Release();
            m_pInputType = nullptr;
        }
        return S_OK;
    }
    if (dwInputStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    // Tested before the flags are considered, so a test-only request is refused too while output
    // waits.
    if (GetOutputCount() != 0) {
        return MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING;
    }
    CMediaType converted;
    HRESULT hr = CheckInputType(pType, &converted);
    // A test-only call ends here with the verdict and leaves stream and types as they were.
    if (FAILED(hr) || (dwFlags & MFT_SET_TYPE_TEST_ONLY)) {
        return hr;
    }
    // Setting an equal type again does not stop the stream; it goes directly to the commit.
    if (m_bHasInputAM && !(converted == m_InputAM) && FAILED(hr = EndStreamForTypeChange())) {
        return hr;
    }
    return CommitInputType(pType, converted);
}
