// The DirectShow engine's control face: parameter records in and out, their effect on the pins, the
// statistics, and the statistics publishers.
#include <cstring>
#include <new>

#include "common/media/mediatype.h"
#include "common/media/videolayout.h"
#include "common/trace/trace.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/host/engine_control.h"
#include "engine/host/param_mapping.h"
#include "engine/params/codec_tables.h"
#include "engine/params/media_utils.h"

namespace {

// The picture size of a connection type, rewritten to the frame's crop.
void ResizeVideoType(AM_MEDIA_TYPE* pType, const mfxFrameInfo& fi)
{
    if (!pType->pbFormat) {
        return;
    }
    RECT* source = nullptr;
    RECT* target = nullptr;
    BITMAPINFOHEADER* header = nullptr;
    if (pType->formattype == FORMAT_VideoInfo2 && pType->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(pType->pbFormat);
        source = &vih->rcSource;
        target = &vih->rcTarget;
        header = &vih->bmiHeader;
    } else if (pType->formattype == FORMAT_VideoInfo && pType->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pType->pbFormat);
        source = &vih->rcSource;
        target = &vih->rcTarget;
        header = &vih->bmiHeader;
    } else {
        return;
    }
    source->right = target->right = header->biWidth = fi.CropW;
    source->bottom = target->bottom = header->biHeight = fi.CropH;
}

}  // namespace

mfxStatus CEncVideoFilter::ApplyParams(const VideoEncoderParams* p)
{
    if (!p) {
        return MFX_ERR_NULL_PTR;
    }
    m_Params.CropW = m_mfxEncParams.mfx.FrameInfo.CropW;
    m_Params.CropH = m_mfxEncParams.mfx.FrameInfo.CropH;
    if (std::memcmp(p, &m_Params, sizeof(*p)) == 0) {
        return MFX_ERR_NONE;
    }
    MfxEncodeParams enc = m_mfxEncParams;
    const mfxFrameInfo before = enc.mfx.FrameInfo;
    const mfxStatus sts = SettingsToVideoParam(p, &enc);
    if (sts != MFX_ERR_NONE) {
        return sts;  // an unknown preset changes nothing
    }
    m_Params = *p;
    OnSettingsChanged();
    m_mfxEncParams = enc;
    if (m_State == State_Running) {
        // While running the frame size stays as the core has it.
        mfxFrameInfo& fi = m_mfxEncParams.mfx.FrameInfo;
        fi.Width = before.Width;
        fi.Height = before.Height;
        fi.CropX = before.CropX;
        fi.CropY = before.CropY;
        fi.CropW = before.CropW;
        fi.CropH = before.CropH;
        return MFX_ERR_NONE;
    }
    mfxFrameInfo out = m_mfxEncParams.mfx.FrameInfo;
    AlignFrameSize(&out, static_cast<USHORT>(p->CropW), static_cast<USHORT>(p->CropH));
    m_mfxVppParams.vpp.Out = out;
    if (std::memcmp(&out, &m_mfxEncParams.mfx.FrameInfo, sizeof(out)) != 0) {
        m_mfxEncParams.mfx.FrameInfo = out;
        if (m_pOutput && m_pOutput->IsConnected()) {
            if (m_bHostedByParent) {
                TracePrintf("\n\n%s: WARNING! The parent should reconnect the output pin!!!!\n\n",
                            m_szTracePrefix);
            }
            ReconnectOutput(&out);
        }
    }
    return MFX_ERR_NONE;
}

HRESULT CEncVideoFilter::ReconnectOutput(const mfxFrameInfo* pInfo)
{
    if (!pInfo) {
        return E_POINTER;
    }
    if (!m_pOutput || !m_pOutput->IsConnected()) {
        return E_FAIL;
    }
    CMediaType type;
    if (FAILED(type.Set(m_pOutput->CurrentMediaType())) || !type.pbFormat) {
        return E_FAIL;
    }
    ResizeVideoType(&type, *pInfo);
    IFilterGraph* graph = GetFilterGraph();
    IFilterGraph2* graph2 = nullptr;
    if (!graph) {
        return E_FAIL;
    }
    HRESULT hr = graph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2));
    if (FAILED(hr)) {
        return hr;
    }
    hr = graph2->ReconnectEx(m_pOutput, &type);
    graph2->Release();
    return hr;
}

HRESULT CEncVideoFilter::SetParams(const VideoEncoderParams* p)
{
    if (!m_pEncoder || !m_pEncoder->m_pmfxENC) {
        return E_FAIL;
    }
    if (p && (p->FrameRateConversion & 0xFF) != 0) {
        if (!m_pRateConverter) {
            m_pRateConverter.reset(new (std::nothrow) CSampleRateConverter(RATE_CONVERTER_SIZE));
            if (!m_pRateConverter) {
                return MFX_ERR_MEMORY_ALLOC;
            }
            m_pRateConverter->SetCallback(RateConverterCallback, this);
        }
        float fps = p->FrameRateExtD ? static_cast<float>(p->FrameRateExtN) / p->FrameRateExtD : 0.0f;
        const CMediaType* input = InputType();
        LONGLONG frame = input ? GetAvgTimePerFrame(input) : 0;
        if (frame <= 0) {
            frame = DEFAULT_AVG_TIME_PER_FRAME;
        }
        m_pRateConverter->SetRate(&fps, frame);
        m_mfxVppParams.vpp.In.FrameRateExtN = p->FrameRateExtN;
        m_mfxVppParams.vpp.In.FrameRateExtD = p->FrameRateExtD;
    } else if (p) {
        m_pRateConverter.reset();
    }

    const MfxEncodeParams savedEnc = m_mfxEncParams;
    const mfxVideoParam savedVpp = m_mfxVppParams;
    const VideoEncoderParams savedRecord = m_Params;
    const auto restore = [&] {
        m_mfxEncParams = savedEnc;
        m_mfxVppParams = savedVpp;
        m_Params = savedRecord;  // a refused record is not kept
    };
    if (ApplyParams(p) != MFX_ERR_NONE && p) {
        restore();
        return E_FAIL;
    }
    m_mfxEncParams.IOPattern =
        IsHardwareSession() ? MFX_IOPATTERN_IN_VIDEO_MEMORY : MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    MfxEncodeParams out(m_mfxEncParams.mfx.CodecId);
    const mfxStatus sts = m_pEncoder->m_pmfxENC->Query(&m_mfxEncParams, &out);
    if (sts != MFX_ERR_NONE) {
        TracePrintf("\nCEncVideoFilter.SetParams: m_pEncoder->m_pmfxENC->Query returned %s",
                    GetMfxStatusName(sts));
    }
    if (!IsAcceptedQueryStatus(sts)) {
        restore();
        return E_FAIL;
    }
    const mfxVideoParam requested = m_mfxEncParams;
    m_mfxEncParams.Assign(out);
    m_mfxEncParams.CopyQuantizers(requested);

    if (GetFilterGraph() && !m_bHostedByParent && m_pInput) {
        if (m_pInput->IsConnected()) {
            const HRESULT hr = GetFilterGraph()->Reconnect(m_pInput);
            if (FAILED(hr)) {
                restore();
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT CEncVideoFilter::GetParams(VideoEncoderParams* pParams)
{
    return ReadEncoderParams(m_pEncoder, &m_mfxEncParams, m_Params.Preset, pParams);
}

HRESULT CEncVideoFilter::GetStatistics(VideoEncoderStatistics* s)
{
    return ReadEncoderStatistics(m_pEncoder, m_State == State_Running, &m_mfxEncParams, m_pStats.get(),
                                 m_nFramesSubmitted, s);
}

HRESULT CEncVideoFilter::PublishAccelerationFlags()
{
    // The statistics key provider names no key: nothing is written.
    uint32_t hardware = IsHardwareSession() ? 1 : 0;
    uint8_t partial = m_pEncoder ? m_pEncoder->m_bPartialAcceleration : 0;
    WriteStatisticValue(L"IsHWMfxLib", &hardware);
    return WriteStatisticValue(L"IsEncodePartiallyAccelerated", &partial);
}

HRESULT CEncVideoFilter::PublishStatistics()
{
    if (m_pEncoder && m_pEncoder->m_pmfxENC && m_pEncoder->m_bInitialized) {
        mfxVideoParam current = m_mfxEncParams;
        if (m_pEncoder->GetVideoParam(&current) == MFX_ERR_NONE) {
            m_mfxEncParams.Assign(current);
        }
    }
    uint16_t profile = m_mfxEncParams.mfx.CodecProfile;
    uint16_t level = m_mfxEncParams.mfx.CodecLevel;
    WriteStatisticValue(L"Profile", &profile);
    int r = WriteStatisticValue(L"Level", &level);
    mfxEncodeStat stat{};
    if (m_pEncoder && m_pEncoder->m_bInitialized && m_pEncoder->GetEncodeStat(&stat) == MFX_ERR_NONE &&
        stat.NumFrame != 0) {
        const double fps = m_pStats ? m_pStats->GetFrameRate() : 0;
        uint32_t rate = static_cast<uint32_t>(static_cast<double>(stat.NumBit / stat.NumFrame) * fps);
        uint32_t frames = stat.NumFrame;
        WriteStatisticValue(L"RealBitrate", &rate);
        r = WriteStatisticValue(L"FramesEncoded", &frames);
    }
    return r;
}
