/*
 * Turns SDK statuses into the HRESULTs that the hosts return. MapEncodeStatus holds the table for
 * one encode step, and MapDrainStatus settles the normal ends of a drain before using that table
 * for what is left.
 */
#include "engine/host/encode_status.h"

#include <mfxstructures.h>

#include "engine/host/input_format.h"
#include "platform/mfx/status.h"

EncodeResult MapEncodeStatus(mfxStatus sts, uint64_t pixels, bool flushing)
{
    EncodeResult result{S_OK, false};
    switch (sts) {
    case MFX_ERR_NONE:
    case MFX_ERR_MORE_DATA: return result;
    // An abort on a picture above the size limit is reported as lack of memory.
    case MFX_ERR_ABORTED: result = {pixels > MAX_CONVERTED_PIXELS ? E_OUTOFMEMORY : E_ABORT, true}; break;
    case MFX_ERR_MEMORY_ALLOC: result = {E_OUTOFMEMORY, true}; break;
    case MFX_ERR_STOPPED: result = {E_FAIL, false}; break;  // stopped, or a flush interrupted a wait
    default:
        if (sts > MFX_ERR_NONE) {
            return result;  // a warning
        }
        result = {E_FAIL, true};
        break;
    }
    // Only failures get here, as successes and warnings have returned; notify keeps its value.
    if (flushing) {
        result.hr = S_FALSE;
    }
    return result;
}

HRESULT MapDrainStatus(mfxStatus sts, mfxStatus sticky, uint64_t pixels, bool stopped)
{
    if (stopped) {
        return S_OK;
    }
    if (sts == MFX_ERR_NONE || sts == MFX_ERR_MORE_DATA || sts == MFX_ERR_NOT_INITIALIZED) {
        // The last call ended normally, so a failure remembered earlier decides.
        sts = sticky;
    }
    if (sts == MFX_ERR_NONE) {
        return S_OK;
    }
    const HRESULT hr = MapEncodeStatus(sts, pixels, false).hr;
    return FAILED(hr) ? hr : E_FAIL;
}

HRESULT MapInitStatus(mfxStatus sts)
{
    if (sts == MFX_ERR_MEMORY_ALLOC) {
        return E_OUTOFMEMORY;
    }
    return sts < MFX_ERR_NONE ? E_FAIL : S_OK;
}

bool IsHardwareImplementation(mfxIMPL impl)
{
    // The low byte is the base implementation; higher bits name the interface, so 0x0305 counts as
    // 5.
    const mfxIMPL base = impl & 0xFF;
    return base == MFX_IMPL_HARDWARE || (base >= MFX_IMPL_HARDWARE2 && base <= MFX_IMPL_HARDWARE4);
}

const char* GetEngineTraceTag(mfxU32 codecId)
{
    switch (codecId) {
    case MFX_CODEC_HEVC: return "265E";
    case MFX_CODEC_AVC: return "264E";
    default: return "MediaSDKE";
    }
}
