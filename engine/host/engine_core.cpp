/*
 * Starts, drains and reconfigures an encoder core for a host engine. The frame times restart only
 * after the core has accepted its parameters, so a failed start leaves them alone. New records are
 * mapped onto a copy of the encoder parameters, and the caller's parameters are replaced only once
 * the mapping has succeeded.
 */
#include "engine/host/engine_core.h"

#include <cstring>

#include "engine/host/encode_status.h"
#include "engine/host/input_format.h"
#include "engine/host/param_mapping.h"

mfxStatus InitEngineCore(CBaseEncoder* pCore, MfxEncodeParams* pEnc, mfxVideoParam* pVpp,
                         const CoreInitOptions& options, FrameTimes* pTimes)
{
    if (options.rgbPluginRoute) {
        pCore->SetCscOptions({options.bottomUp ? 1u : 0u, 1u});
    } else {
        pCore->ClearCscOptions();
    }
    const mfxStatus sts = pCore->Init(pEnc, pVpp, options.pNotifier, options.i420);
    // SDK warnings are positive and count as success, so the caller sees MFX_ERR_NONE for them.
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    pTimes->RestartFor(pEnc->mfx.FrameInfo, pVpp->vpp, pCore->m_bUseVpp != 0);
    return MFX_ERR_NONE;
}

HRESULT DrainEngineCore(CBaseEncoder* pCore, const std::atomic<BOOL>& stopped, const mfxFrameInfo& encoder)
{
    // Without a core, or when stopped before the first call, the drain reports that no more data
    // is left. A stop later on leaves MFX_ERR_NONE from the last frame delivered.
    mfxStatus sts = MFX_ERR_MORE_DATA;
    if (pCore) {
        while (!stopped && (sts = pCore->EncodeFrame(nullptr, nullptr)) == MFX_ERR_NONE) {
        }
    }
    return MapDrainStatus(sts, pCore ? pCore->m_StickyError.load() : MFX_ERR_NONE,
                          static_cast<uint64_t>(encoder.Width) * encoder.Height, stopped);
}

BOOL TakeInputFrameSize(const CBaseEncoder* pCore, BOOL vppInUse, const mfxVideoParam& vpp,
                        const mfxFrameInfo* pInfo, mfxFrameInfo* pEncoder)
{
    if (vppInUse || (pCore && pCore->IsVppNeeded(&vpp))) {
        pInfo = &vpp.vpp.Out;
    }
    return TakeFrameSize(pInfo, pEncoder);
}

mfxStatus ApplyRecord(const VideoEncoderParams& record, bool running, mfxU16 widthAlignment,
                      VideoEncoderParams* pStored, MfxEncodeParams* pEnc, mfxVideoParam* pVpp,
                      RecordChange* pChange)
{
    *pChange = {};
    // Bringing the stored crop up to date first keeps a record that repeats the encoder's present
    // crop from counting as a change. The stored crop stays updated even if the mapping then
    // fails.
    pStored->CropW = pEnc->mfx.FrameInfo.CropW;
    pStored->CropH = pEnc->mfx.FrameInfo.CropH;
    if (std::memcmp(&record, pStored, sizeof(record)) == 0) {
        return MFX_ERR_NONE;
    }
    MfxEncodeParams enc = *pEnc;
    const mfxStatus sts = SettingsToVideoParam(&record, &enc);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    *pStored = record;
    pChange->changed = true;
    mfxFrameInfo& fi = enc.mfx.FrameInfo;
    const mfxFrameInfo& before = pEnc->mfx.FrameInfo;
    // The running encoder's frame fields are put back over whatever the mapping wrote; the other
    // mapped settings, such as the rate, pass through.
    if (running) {
        fi.Width = before.Width;
        fi.Height = before.Height;
        fi.CropX = before.CropX;
        fi.CropY = before.CropY;
        fi.CropW = before.CropW;
        fi.CropH = before.CropH;
        *pEnc = enc;
        return MFX_ERR_NONE;
    }
    mfxFrameInfo out = fi;
    AlignFrameSize(&out, static_cast<mfxU16>(record.CropW), static_cast<mfxU16>(record.CropH),
                   widthAlignment);
    pVpp->vpp.Out = out;
    // Compare before fi takes the new frame; afterwards the two would be equal.
    pChange->frameChanged = std::memcmp(&out, &fi, sizeof(out)) != 0;
    fi = out;
    *pEnc = enc;
    return MFX_ERR_NONE;
}
