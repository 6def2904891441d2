// The H.265 Media Foundation engine.
#include <cstring>
#include <new>

#include "common/media/mediatype.h"
#include "common/media/videolayout.h"
#include "engine/host/input_format.h"
#include "engine/host/param_mapping.h"
#include "engine/mf/mf_enc_video_filter.h"
#include "hevcformat/subtypes.h"

namespace {

constexpr wchar_t ENGINE_NAME[] = L"KOVA MF H265 Encoder";

}  // namespace

CMFMediaSDKEncVideoFilter::CMFMediaSDKEncVideoFilter(const wchar_t* name, IUnknown* pOwner, HRESULT* phr)
    : CMFEncVideoFilter(name, pOwner, GUID_NULL, MFX_CODEC_HEVC, phr, 1, 1)
{
    m_bstrName = SysAllocString(ENGINE_NAME);
    if (!m_bstrName && phr) {
        *phr = E_OUTOFMEMORY;
    }
    SetH265DefaultParams(&m_Params);
    SettingsToVideoParam(&m_Params, &m_EncParams);
    AlignFrameSize(&m_VppParams.vpp.Out, static_cast<USHORT>(m_Params.CropW),
                   static_cast<USHORT>(m_Params.CropH));
}

CMFMediaSDKEncVideoFilter::~CMFMediaSDKEncVideoFilter()
{
    StopCore();
    m_pAdapter.reset();
}

HRESULT CMFMediaSDKEncVideoFilter::GetPages(CAUUID* /*pPages*/)
{
    return E_NOTIMPL;
}

HRESULT CMFMediaSDKEncVideoFilter::StartStreaming()
{
    // The delivery thread of a running core may still be using the adapter.
    if (m_bRunning) {
        StopEncoder();
    }
    m_pAdapter.reset();
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(m_pOutputPin->GetMediaType());
    if (!header) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    auto* adapter =
        new (std::nothrow) CH265BitstreamAdapter(IsMp4HevcFourCC(header->biCompression) ? 1 : 0, &hr);
    if (!adapter) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete adapter;
        return hr;
    }
    m_pAdapter.reset(adapter);
    return InitEncoder();
}

HRESULT CMFMediaSDKEncVideoFilter::SetSequenceHeader(CBuffer* pHeader)
{
    if (!m_pAdapter) {
        return E_UNEXPECTED;
    }
    return static_cast<CH265BitstreamAdapter*>(m_pAdapter.get())->SetSequenceHeader(pHeader);
}

HRESULT CMFMediaSDKEncVideoFilter::SetInputMediaType(const AM_MEDIA_TYPE* pType)
{
    const HRESULT hr = ApplyInputMediaType(pType);
    if (hr != S_OK) {
        return hr;
    }
    VideoParamToSettings(&m_EncParams, &m_Params);
    OnSettingsChanged();
    return S_OK;
}

HRESULT CMFMediaSDKEncVideoFilter::ApplyEncoderSettings(const H265EncoderSettings* pSettings)
{
    if (!pSettings) {
        return E_POINTER;
    }
    // A missing frame time means the input's rate, or else about 30 frames/s.
    const double inputFps = m_pStats ? m_pStats->GetFrameRate() : 0;
    const double fps = FrameRateFromFrameTime(GetAvgTimePerFrame(m_pOutputPin->GetMediaType()), inputFps);
    const VideoEncoderParams record = MakeRecordFromSettings(*pSettings, fps);
    return SetParams(&record);
}

HRESULT CMFMediaSDKEncVideoFilter::SetParams(const VideoEncoderParams* p)
{
    if (!p) {
        return E_POINTER;
    }
    if (p->Preset == m_Params.Preset && m_pEncoder) {
        MfxEncodeParams changed = m_EncParams;
        if (ConvertSettings(p, &changed) == MFX_ERR_NONE &&
            IsBitrateOnlyChange(&m_EncParams, &changed, EffectivePreset(m_Params.Preset))) {
            mfxFrameInfo aligned = m_EncParams.mfx.FrameInfo;
            AlignFrameSize(&aligned, static_cast<USHORT>(p->CropW), static_cast<USHORT>(p->CropH));
            if (m_bRunning || std::memcmp(&aligned, &m_EncParams.mfx.FrameInfo, sizeof(aligned)) == 0) {
                if (m_pEncoder->ChangeBitrate(&changed) != MFX_ERR_NONE) {
                    return E_FAIL;
                }
                m_EncParams = changed;
                m_Params.TargetKbps = p->TargetKbps;
                return S_OK;
            }
        }
    }
    return SetParamsGeneral(p);
}
