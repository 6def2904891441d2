/*
 * Supplies the H.265 engines' defaults and bitstream adapter, and changes the bit rate of a
 * running encoder without initialising it again. The rate change first proves, on a mapped copy of
 * the parameters, that nothing but the rate differs, and otherwise hands the record back with
 * S_FALSE for the general path.
 */
#include "engine/host/h265_engine.h"

#include <algorithm>
#include <new>

#include "engine/host/param_mapping.h"
#include "hevcformat/subtypes.h"

namespace {

constexpr wchar_t ENGINE_NAME[] = L"KOVA MF H265 Encoder";

uint32_t KbpsOf(const mfxInfoMFX& mfx)
{
    // A multiplier of 0 counts as 1. The product is formed in 32 bits, so a multiplier of 2 with
    // TargetKbps 40000 gives 80000, which a 16-bit field could not hold.
    return std::max<uint32_t>(mfx.BRCParamMultiplier, 1) * mfx.TargetKbps;
}

}  // namespace

HRESULT SetUpH265Engine(BSTR* pName, VideoEncoderParams* pRecord, mfxVideoParam* pEncParams)
{
    *pName = SysAllocString(ENGINE_NAME);
    SetH265DefaultParams(pRecord);
    SettingsToVideoParam(pRecord, pEncParams);
    return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateH265Adapter(const BITMAPINFOHEADER* pHeader, std::unique_ptr<CBitstreamAdapter>* pAdapter)
{
    pAdapter->reset();
    if (!pHeader) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    // Two failures are possible: the allocation gives null, and the constructor reports its own
    // through hr. The local pointer then frees the adapter, and the caller's stays empty.
    std::unique_ptr<CH265BitstreamAdapter> adapter(
        new (std::nothrow) CH265BitstreamAdapter(IsMp4HevcFourCC(pHeader->biCompression) ? 1 : 0, &hr));
    if (!adapter) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return hr;
    }
    *pAdapter = std::move(adapter);
    return S_OK;
}

HRESULT SetH265SequenceHeader(CBitstreamAdapter* pAdapter, CBuffer* pHeader)
{
    if (!pAdapter) {
        return E_UNEXPECTED;
    }
    // The cast is unchecked, so the adapter has to be a CH265BitstreamAdapter, as
    // CreateH265Adapter makes.
    return static_cast<CH265BitstreamAdapter*>(pAdapter)->SetSequenceHeader(pHeader);
}

VideoEncoderParams RecordForSettings(const H265EncoderSettings& settings, LONGLONG outputFrameTime,
                                     const EncodeStatsCache* pStats)
{
    const double inputFps = pStats ? pStats->GetFrameRate() : 0;
    return MakeRecordFromSettings(settings, FrameRateFromFrameTime(outputFrameTime, inputFps));
}

HRESULT ChangeBitrateOnly(CBaseEncoder* pCore, const VideoEncoderParams& record, MfxEncodeParams* pEncParams,
                          VideoEncoderParams* pStored)
{
    // Only a running encoder takes a new rate in place; before, the general path checks the whole record.
    if (record.Preset != pStored->Preset || record.FrameRateConversion != pStored->FrameRateConversion ||
        !pCore || !pCore->m_bInitialized) {
        return S_FALSE;
    }
    MfxEncodeParams changed = *pEncParams;
    // Rates are compared as products, because the same rate can be written in two ways: 1 * 8000
    // equals 2 * 4000 and is no change.
    if (SettingsToVideoParam(&record, &changed) != MFX_ERR_NONE ||
        !IsBitrateOnlyChange(pEncParams, &changed) || KbpsOf(changed.mfx) == KbpsOf(pEncParams->mfx)) {
        return S_FALSE;
    }
    // The frame of a running encoder stays as it is.
    changed.mfx.FrameInfo = pEncParams->mfx.FrameInfo;
    // The core works on the copy, so a refused rate reaches neither pEncParams nor the stored
    // record.
    if (pCore->ChangeBitrate(&changed) != MFX_ERR_NONE) {
        return E_FAIL;
    }
    *pEncParams = changed;
    pStored->TargetKbps = record.TargetKbps;
    return S_OK;
}
