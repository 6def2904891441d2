// How both host engines report the encoder core's statuses: the HRESULT of an encode step and whether the
// host is told of it (a media event, or an error abort in a filter graph), and the tag that begins their
// trace lines. Free of state; any thread.
#pragma once

#include <windows.h>

#include <mfxcommon.h>

#include <cstdint>

struct EncodeResult {
    HRESULT hr;
    bool notify;  // the host hears of the failure
};

// pixels: the encoder's Width x Height, which tells a lack of memory from an abort. While flushing, a
// failure is returned as S_FALSE (the host still hears of it).
EncodeResult MapEncodeStatus(mfxStatus sts, uint64_t pixels, bool flushing);

// Whether the SDK refused a submitted frame: any error but MFX_ERR_MORE_DATA, with which the encoder or the
// stage keeps the frame.
inline bool IsFrameRefused(mfxStatus sts)
{
    return sts < MFX_ERR_NONE && sts != MFX_ERR_MORE_DATA;
}

// Whether a session's implementation is hardware: base implementation 2 or 5 to 7.
bool IsHardwareImplementation(mfxIMPL impl);

// The result of a drain whose last call answered sts: its normal end (MFX_ERR_MORE_DATA, or a core that was
// never initialised) and a stop meanwhile are S_OK. sticky is the core's remembered failure: a bitstream
// that could not be delivered while the drain waited for it fails the drain too.
HRESULT MapDrainStatus(mfxStatus sts, mfxStatus sticky, uint64_t pixels, bool stopped);

// The HRESULT of a core initialisation.
HRESULT MapInitStatus(mfxStatus sts);

// The engines' trace tag for a codec: "265E" for HEVC, "264E" for AVC, "MediaSDKE" for any other.
const char* GetEngineTraceTag(mfxU32 codecId);
