// The Media Foundation engine's input format, parameters, surface counts and small faces.
#include <mfapi.h>

#include <new>

#include "common/media/videolayout.h"
#include "common/trace/trace.h"
#include "engine/host/encode_status.h"
#include "engine/host/engine_control.h"
#include "engine/host/engine_core.h"
#include "engine/host/input_format.h"
#include "engine/host/output_format.h"
#include "engine/host/param_mapping.h"
#include "engine/mf/mf_enc_video_filter.h"
#include "engine/params/codec_tables.h"
#include "engine/params/media_utils.h"
#include "engine/params/statistics_registry.h"

// Sets up the encoder and VPP parameters from a media type. ApplyInputFormat works directly on
// m_EncParams and m_VppParams, while the route flag, the chroma flag and the statistics' frame
// rate follow only once it has succeeded, so they never describe a refused type.
HRESULT CMFEncVideoFilter::ApplyInputMediaType(const AM_MEDIA_TYPE* pType)
{
    if (!m_pStats) {
        return E_OUTOFMEMORY;
    }
    const InputFormatRules rules{WIDTH_ALIGNMENT, GetFrameRateOverride(), m_Params.Preset};
    InputFormatResult result{};
    const HRESULT hr = ApplyInputFormat(pType, rules, &m_EncParams, &m_VppParams, &result);
    if (FAILED(hr)) {
        return hr;
    }
    m_bRgbPluginRoute = result.rgbPluginRoute;
    m_bChromaSwap = result.i420;
    m_pStats->SetFrameRate(result.fps);
    return S_OK;
}

// Runs the same conversion as ApplyInputMediaType, but on local copies, so a type can be tried
// without touching the filter's own parameter structures. The result record is dropped; only the
// verdict goes back.
HRESULT CMFEncVideoFilter::CheckInputMediaType(const AM_MEDIA_TYPE* pType)
{
    mfxVideoParam enc = m_EncParams;
    mfxVideoParam vpp = m_VppParams;
    InputFormatResult result{};
    return ApplyInputFormat(pType, {WIDTH_ALIGNMENT, GetFrameRateOverride(), m_Params.Preset}, &enc, &vpp,
                            &result);
}

BOOL CMFEncVideoFilter::UpdateInputFrameInfo(const mfxFrameInfo* pInfo)
{
    return TakeInputFrameSize(m_pEncoder, m_bVppInUse, m_VppParams, pInfo, &m_EncParams.mfx.FrameInfo);
}

HRESULT CMFEncVideoFilter::AlignFrameSize(mfxFrameInfo* pInfo, USHORT width, USHORT height)
{
    // The leading :: is needed: inside the class the bare name would find this three-argument
    // member and hide the free function.
    return ::AlignFrameSize(pInfo, width, height, WIDTH_ALIGNMENT);
}

HRESULT CMFEncVideoFilter::PublishAccelerationFlags()
{
    return PublishAccelerationValues(m_pEncoder, IsHardwareSession());
}

HRESULT CMFEncVideoFilter::PublishStatistics()
{
    uint16_t profile = m_EncParams.mfx.CodecProfile;
    uint16_t level = m_EncParams.mfx.CodecLevel;
    WriteStatisticValue(L"Profile", &profile);
    int r = WriteStatisticValue(L"Level", &level);
    // The bit rate and frame count are written only once a frame has been encoded; before that,
    // just the profile and level are published.
    if (m_pStats && m_pStats->GetFramesEncoded() != 0) {
        uint32_t rate = m_pStats->GetRealBitrate();
        uint32_t frames = m_pStats->GetFramesEncoded();
        WriteStatisticValue(L"RealBitrate", &rate);
        r = WriteStatisticValue(L"FramesEncoded", &frames);
    }
    return r;
}

BOOL CMFEncVideoFilter::IsPluginChainInput() const
{
    return IsPluginChainBitmap(GetBitmapInfoHeader(m_pInputPin->GetMediaType()));
}

BOOL CMFEncVideoFilter::IsInputBottomUp() const
{
    return IsBottomUpBitmap(GetBitmapInfoHeader(m_pInputPin->GetMediaType()));
}

HRESULT CMFEncVideoFilter::ResizeTimestampQueue(uint32_t count)
{
    return m_Times.Queue().Grow(count) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMFEncVideoFilter::QuerySurfaceCount(ULONG size, USHORT* pMin, USHORT* pSuggested)
{
    return QuerySurfaceCounts(m_pEncoder, &m_EncParams, &m_VppParams, size,
                              {true, IsPluginChainInput() != FALSE}, &m_bVppInUse, pMin, pSuggested);
}

// Applies a record straight to the members and announces a change only when the call succeeded and
// something differs. A failure is not rolled back here; SetParamsGeneral keeps copies for that.
mfxStatus CMFEncVideoFilter::ApplyParams(const VideoEncoderParams* p)
{
    if (!p) {
        return MFX_ERR_NULL_PTR;
    }
    RecordChange change{};
    const mfxStatus sts =
        ApplyRecord(*p, m_bRunning != FALSE, WIDTH_ALIGNMENT, &m_Params, &m_EncParams, &m_VppParams, &change);
    if (sts == MFX_ERR_NONE && change.changed) {
        OnSettingsChanged();
    }
    return sts;
}

// Works as a transaction: save the three parameter sets, apply the record, let the SDK check the
// result with Query, then adopt what Query returned. A null p skips the record and only has the
// current parameters checked again. It needs a created encoder, since Query is called on it.
HRESULT CMFEncVideoFilter::SetParamsGeneral(const VideoEncoderParams* p)
{
    if (!m_pEncoder || !m_pEncoder->m_pmfxENC) {
        return E_FAIL;
    }
    const MfxEncodeParams savedEnc = m_EncParams;
    const mfxVideoParam savedVpp = m_VppParams;
    const VideoEncoderParams savedRecord = m_Params;
    if (p && ApplyParams(p) != MFX_ERR_NONE) {
        // An unknown preset: nothing changes.
        m_EncParams = savedEnc;
        m_VppParams = savedVpp;
        m_Params = savedRecord;
        return E_FAIL;
    }
    // Surfaces come from video memory in a hardware session and from system memory otherwise. This
    // has to be set before Query, which judges the input pattern along with the rest.
    m_EncParams.IOPattern =
        IsHardwareSession() ? MFX_IOPATTERN_IN_VIDEO_MEMORY : MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    // Query writes its corrected values into this structure. It must name the codec and carry the
    // same list of extension buffers as the input, because the SDK expects both sides to match.
    mfxVideoParam out{};
    out.mfx.CodecId = m_EncParams.mfx.CodecId;
    out.ExtParam = m_EncParams.ExtParam;
    out.NumExtParam = m_EncParams.NumExtParam;
    const mfxStatus sts = m_pEncoder->m_pmfxENC->Query(&m_EncParams, &out);
    // Warnings about partial acceleration or corrected parameters pass this test, so a record the
    // SDK had to adjust is adopted in its adjusted form rather than refused.
    if (!IsAcceptedStatus(sts)) {
        TracePrintf("\n%s.SetParams: Query returned %s", m_szTraceTag, GetMfxStatusName(sts));
        m_EncParams = savedEnc;
        m_VppParams = savedVpp;
        m_Params = savedRecord;  // a refused record is not kept
        return E_FAIL;
    }
    // Taken before Assign overwrites m_EncParams, because the quantizers are then put back from
    // the request instead of from Query's answer.
    const mfxVideoParam requested = m_EncParams;
    m_EncParams.Assign(out);
    m_EncParams.CopyQuantizers(requested);
    return S_OK;
}

HRESULT CMFEncVideoFilter::SetParams(const VideoEncoderParams* pParams)
{
    return SetParamsGeneral(pParams);
}

HRESULT CMFEncVideoFilter::GetParams(VideoEncoderParams* pParams)
{
    return ReadEncoderParams(m_pEncoder, &m_EncParams, m_Params.Preset, pParams);
}

HRESULT CMFEncVideoFilter::GetStatistics(VideoEncoderStatistics* s)
{
    return ReadEncoderStatistics(m_pEncoder, m_bRunning != FALSE, &m_EncParams, m_pStats.get(),
                                 m_nFramesSubmitted, s);
}

HRESULT CMFEncVideoFilter::GetName(BSTR* pName)
{
    return CopyEngineName(m_bstrName, pName);
}

HRESULT CMFEncVideoFilter::GetMemTypeFlags(DWORD* pFlags)
{
    return GetInputMemTypeFlags(m_VppParams, &m_bVppInUse, pFlags);
}

HRESULT CMFEncVideoFilter::GetSession(MFXVideoSession** ppSession)
{
    return GetCoreSession(m_pEncoder, ppSession);
}

HRESULT CMFEncVideoFilter::SetSessionShared()
{
    return MarkSessionShared(m_pEncoder);
}

HRESULT CMFEncVideoFilter::QueryEngineInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Each branch casts to the exact interface asked for, since with several base classes every
    // interface has its own pointer value inside the object. An unknown riid leaves *ppv null.
    if (riid == __uuidof(IAboutProperty)) {
        *ppv = static_cast<IAboutProperty*>(this);
    } else if (riid == __uuidof(IConfigureVideoEncoder)) {
        *ppv = static_cast<IConfigureVideoEncoder*>(this);
    } else if (riid == __uuidof(IVideoEncoderProperty)) {
        *ppv = static_cast<IVideoEncoderProperty*>(this);
    } else if (riid == __uuidof(IExposeMfxMemTypeFlags)) {
        *ppv = static_cast<IExposeMfxMemTypeFlags*>(this);
    } else if (riid == __uuidof(IShareMfxSession)) {
        *ppv = static_cast<IShareMfxSession*>(this);
    } else if (riid == IID_ISpecifyPropertyPages) {
        *ppv = static_cast<IMFEncoderEngine*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The caller receives a reference of its own and must release it. Going through IUnknown works
    // for every branch because each COM interface starts with the IUnknown methods.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

// Offers four types, numbered 0 to 3. position / 2 is the number handed to FillOutputType, and
// position % 2 picks the format block: VIDEOINFOHEADER2 for even positions, VIDEOINFOHEADER for
// odd ones. Position 3, for example, passes 1 and uses the older block.
HRESULT CMFEncVideoFilter::GetOutputType(int position, CMediaType* pType)
{
    if (!pType) {
        return E_POINTER;
    }
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 3) {
        // This is a success code that ends the enumeration, so a caller testing only with FAILED
        // would not notice the end.
        return VFW_S_NO_MORE_ITEMS;
    }
    const CMediaType* input = m_pInputPin->GetMediaType();
    // The output type is derived from the input's header, so nothing can be offered until the
    // input pin is connected with a video format.
    if (!m_pInputPin->IsConnected() || !GetBitmapInfoHeader(input)) {
        return E_UNEXPECTED;
    }
    VIDEOINFOHEADER2 vih;
    ReadAsVideoInfo2(input, &vih);
    const mfxFrameInfo& fi = m_EncParams.mfx.FrameInfo;
    // The rectangles use the crop size, not the aligned surface size: a 1920 × 1080 picture stays
    // 1080 lines high even if its surface has 1088.
    vih.rcSource = vih.rcTarget = RECT{0, 0, fi.CropW, fi.CropH};
    FillOutputType(m_EncParams.mfx, GetFrameRateValue(fi.FrameRateExtN, fi.FrameRateExtD),
                   static_cast<uint32_t>(position / 2), &vih, pType);
    HRESULT hr;
    if (position % 2 == 0) {
        pType->SetFormatType(&FORMAT_VideoInfo2);
        hr = pType->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih)) ? S_OK : E_OUTOFMEMORY;
    } else {
        // The older header lacks the interlace and aspect fields, so only the shared members are
        // copied, after FillOutputType has been given vih to fill. The bit error rate stays 0 from
        // the initialiser.
        VIDEOINFOHEADER vi{};
        vi.rcSource = vih.rcSource;
        vi.rcTarget = vih.rcTarget;
        vi.dwBitRate = vih.dwBitRate;
        vi.AvgTimePerFrame = vih.AvgTimePerFrame;
        vi.bmiHeader = vih.bmiHeader;
        pType->SetFormatType(&FORMAT_VideoInfo);
        hr = pType->SetFormat(reinterpret_cast<const BYTE*>(&vi), sizeof(vi)) ? S_OK : E_OUTOFMEMORY;
    }
    return hr;
}
