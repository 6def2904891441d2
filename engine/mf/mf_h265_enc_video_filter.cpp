// The H.265 Media Foundation engine.

#include "common/media/mediatype.h"
#include "engine/host/h265_engine.h"
#include "engine/host/param_mapping.h"
#include "engine/mf/mf_enc_video_filter.h"

CMFMediaSDKEncVideoFilter::CMFMediaSDKEncVideoFilter(IUnknown* pOwner, HRESULT* phr)
    : CMFEncVideoFilter(pOwner, GUID_NULL, MFX_CODEC_HEVC, phr, 1, 1)
{
    // Must come before the alignment below, which reads the crop size from m_Params. A caller may
    // pass a null phr, and then a failure goes unreported.
    if (FAILED(SetUpH265Engine(&m_bstrName, &m_Params, &m_EncParams)) && phr) {
        *phr = E_OUTOFMEMORY;
    }
    AlignFrameSize(&m_VppParams.vpp.Out, static_cast<USHORT>(m_Params.CropW),
                   static_cast<USHORT>(m_Params.CropH));
}

CMFMediaSDKEncVideoFilter::~CMFMediaSDKEncVideoFilter()
{
    // The core is stopped while the adapter still exists, because its delivery thread may be using
    // it. The base destructor would be too late: members of this class are gone by then.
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
    // The adapter is made from the output pin's current type before the encoder starts; if that
    // fails, InitEncoder is not called.
    const HRESULT hr = CreateH265Adapter(GetBitmapInfoHeader(m_pOutputPin->GetMediaType()), &m_pAdapter);
    return FAILED(hr) ? hr : InitEncoder();
}

HRESULT CMFMediaSDKEncVideoFilter::SetSequenceHeader(CBuffer* pHeader)
{
    return SetH265SequenceHeader(m_pAdapter.get(), pHeader);
}

HRESULT CMFMediaSDKEncVideoFilter::SetInputMediaType(const AM_MEDIA_TYPE* pType)
{
    const HRESULT hr = ApplyInputMediaType(pType);
    if (hr != S_OK) {
        return hr;
    }
    // Copies the newly applied format back into the record, so that m_Params agrees with
    // m_EncParams before the change is announced.
    VideoParamToSettings(&m_EncParams, &m_Params);
    OnSettingsChanged();
    return S_OK;
}

HRESULT CMFMediaSDKEncVideoFilter::ApplyEncoderSettings(const H265EncoderSettings* pSettings)
{
    if (!pSettings) {
        return E_POINTER;
    }
    const VideoEncoderParams record =
        RecordForSettings(*pSettings, GetAvgTimePerFrame(m_pOutputPin->GetMediaType()), m_pStats.get());
    return SetParams(&record);
}

HRESULT CMFMediaSDKEncVideoFilter::SetParams(const VideoEncoderParams* p)
{
    if (!p) {
        return E_POINTER;
    }
    // S_FALSE means the change was not handled as a bit-rate change alone and takes the full path;
    // any other result, success or failure, is final.
    const HRESULT hr = ChangeBitrateOnly(m_pEncoder, *p, &m_EncParams, &m_Params);
    return hr != S_FALSE ? hr : SetParamsGeneral(p);
}
