// The DirectShow encoder filter's control face: parameter records in and out, the resizing and
// reconnection that a record can cause, and the statistics.
#include <new>

#include "common/media/mediatype.h"
#include "common/media/videolayout.h"
#include "common/trace/trace.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/host/engine_control.h"
#include "engine/host/engine_core.h"
#include "engine/host/input_format.h"
#include "engine/host/param_mapping.h"
#include "engine/params/media_utils.h"
#include "engine/params/statistics_registry.h"

// Hands the record to ApplyRecord, which updates the stored record and both SDK parameter blocks
// in place and reports in change what differs. The result is an mfxStatus carried in an int:
// negative for errors, positive for warnings. SetParams relies on that sign.
int CEncVideoFilter::ApplyParams(const VideoEncoderParams* p)
{
    if (!p) {
        return MFX_ERR_NULL_PTR;
    }
    RecordChange change{};
    const mfxStatus sts = ApplyRecord(*p, IsEncoderRunning(), m_WidthAlignment, &m_Params, &m_mfxEncParams,
                                      &m_mfxVppParams, &change);
    if (sts != MFX_ERR_NONE) {
        return sts;  // an unknown preset: nothing changes
    }
    if (change.changed) {
        OnSettingsChanged();
    }
    // Only a new frame size affects the output media type, so other changes leave the connection
    // alone. An unconnected pin has no type to renegotiate.
    if (change.frameChanged && m_pOutput && m_pOutput->IsConnected()) {
        if (m_bHostedByParent) {
            TracePrintf("\n\n%s: WARNING! The parent should reconnect the output pin!!!!\n\n",
                        m_szTracePrefix);
        }
        ReconnectOutput(&m_mfxEncParams.mfx.FrameInfo);
    }
    return MFX_ERR_NONE;
}

// Offers downstream a copy of the current output type in which only the picture size differs. For
// a 1280x720 crop, both rectangles end at right 1280 and bottom 720, and the bitmap header gets
// the same size; left, top and the remaining fields stay as negotiated.
HRESULT CEncVideoFilter::ReconnectOutput(const mfxFrameInfo* pInfo)
{
    if (!pInfo) {
        return E_POINTER;
    }
    if (!m_pOutput || !m_pOutput->IsConnected()) {
        return E_FAIL;
    }
    CMediaType type;
    // The header lookup also guards the casts below, which read the format block without further
    // checks.
    if (FAILED(type.Set(m_pOutput->CurrentMediaType())) || !GetBitmapInfoHeader(&type)) {
        return E_FAIL;
    }
    RECT* source = nullptr;
    RECT* target = nullptr;
    if (type.formattype == FORMAT_VideoInfo2) {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER2*>(type.Format());
        source = &vih->rcSource;
        target = &vih->rcTarget;
    } else {
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.Format());
        source = &vih->rcSource;
        target = &vih->rcTarget;
    }
    BITMAPINFOHEADER* header = GetBitmapInfoHeader(&type);
    source->right = target->right = header->biWidth = pInfo->CropW;
    source->bottom = target->bottom = header->biHeight = pInfo->CropH;
    return ReconnectPin(m_pOutput, &type);
}

// Works in three stages: set up or drop the rate converter, merge the record, then let the SDK's
// Query check the result. A core with an SDK encoder must already exist, because Query is called
// on it. A null record skips the first two stages and has the current parameters checked again.
HRESULT CEncVideoFilter::SetParams(const VideoEncoderParams* p)
{
    if (!m_pEncoder || !m_pEncoder->m_pmfxENC) {
        return E_FAIL;
    }
    if (p && static_cast<BYTE>(p->FrameRateConversion) != 0) {
        if (!m_pRateConverter) {
            m_pRateConverter.reset(new (std::nothrow) CSampleRateConverter(RATE_CONVERTER_SIZE));
            if (!m_pRateConverter) {
                return MFX_ERR_MEMORY_ALLOC;
            }
        }
        // A zero denominator gives 0 instead of a division by zero; 30000 over 1001 gives about
        // 29.97.
        float fps = p->FrameRateExtD ? static_cast<float>(p->FrameRateExtN) / p->FrameRateExtD : 0.0f;
        const LONGLONG frameTime =
            m_pInput && m_pInput->IsConnected() ? GetAvgTimePerFrame(&m_pInput->CurrentMediaType()) : 0;
        m_pRateConverter->SetRate(&fps, frameTime > 0 ? frameTime : DEFAULT_AVG_TIME_PER_FRAME);
        m_mfxVppParams.vpp.In.FrameRateExtN = p->FrameRateExtN;
        m_mfxVppParams.vpp.In.FrameRateExtD = p->FrameRateExtD;
    } else if (p) {
        m_pRateConverter.reset();
    }
    // ApplyParams writes into all three members before Query has judged them, so the copies must
    // be taken ahead of it.
    const MfxEncodeParams savedEnc = m_mfxEncParams;
    const mfxVideoParam savedVpp = m_mfxVppParams;
    const VideoEncoderParams savedRecord = m_Params;
    const auto restore = [&] {
        m_mfxEncParams = savedEnc;
        m_mfxVppParams = savedVpp;
        m_Params = savedRecord;  // a refused record is not kept
    };
    // Warnings are positive and pass. The test of p lets the null-pointer status of a null record
    // through.
    if (ApplyParams(p) < MFX_ERR_NONE && p) {
        restore();
        return E_FAIL;
    }
    // Set before Query, so that the check covers the kind of memory the session will really use.
    m_mfxEncParams.IOPattern =
        IsHardwareSession() ? MFX_IOPATTERN_IN_VIDEO_MEMORY : MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    MfxEncodeParams checked(m_mfxEncParams.mfx.CodecId);
    const mfxStatus sts = m_pEncoder->m_pmfxENC->Query(&m_mfxEncParams, &checked);
    if (sts != MFX_ERR_NONE) {
        TracePrintf("\nCEncVideoFilter.SetParams: m_pEncoder->m_pmfxENC->Query returned %s",
                    GetMfxStatusName(sts));
    }
    // A status other than MFX_ERR_NONE is traced above, but only one that IsAcceptedStatus refuses
    // undoes the change.
    if (!IsAcceptedStatus(sts)) {
        restore();
        return E_FAIL;
    }
    // Query's corrected values replace the request, except for the quantizers, which are copied
    // back from what was asked for.
    const MfxEncodeParams requested = m_mfxEncParams;
    m_mfxEncParams = checked;
    m_mfxEncParams.CopyQuantizers(requested);
    if (m_pGraph && !m_bHostedByParent && m_pInput && m_pInput->IsConnected()) {
        const HRESULT hr = m_pGraph->Reconnect(m_pInput);
        if (FAILED(hr)) {
            restore();
            return hr;
        }
    }
    return S_OK;
}

HRESULT CEncVideoFilter::GetParams(VideoEncoderParams* pParams)
{
    return ReadEncoderParams(m_pEncoder, &m_mfxEncParams, m_Params.Preset, pParams);
}

HRESULT CEncVideoFilter::GetStatistics(VideoEncoderStatistics* pStatistics)
{
    // A paused filter counts as active too: InitEncoder clears m_bStopped although m_State is not
    // State_Running.
    return ReadEncoderStatistics(m_pEncoder, m_State == State_Running || !m_bStopped, &m_mfxEncParams,
                                 m_pStats.get(), m_nFramesSubmitted, pStatistics);
}

HRESULT CEncVideoFilter::PublishAccelerationFlags()
{
    return PublishAccelerationValues(m_pEncoder, IsHardwareSession());
}

HRESULT CEncVideoFilter::PublishStatistics()
{
    // An initialised core reports the values it actually runs with, so the profile and level
    // written below are those and not merely the requested ones.
    if (m_pEncoder && m_pEncoder->m_bInitialized) {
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
    if (m_pEncoder && m_pEncoder->GetEncodeStat(&stat) == MFX_ERR_NONE && stat.NumFrame != 0) {
        const double fps = m_pStats ? m_pStats->GetFrameRate() : 0;
        // Average bits per frame, in whole bits, times the frame rate: 10,000,000 bits over 300
        // frames is 33,333, which at 25 frames per second gives 833,325 bits per second. Without
        // m_pStats the rate is 0.
        uint32_t rate = static_cast<uint32_t>(static_cast<double>(stat.NumBit / stat.NumFrame) * fps);
        uint32_t frames = stat.NumFrame;
        WriteStatisticValue(L"RealBitrate", &rate);
        r = WriteStatisticValue(L"FramesEncoded", &frames);
    }
    return r;
}
