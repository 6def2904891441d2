// The control operations that both host engines perform alike on their core and parameter blocks: reading
// parameters and statistics back, the memory type of their input, and the surface counts to ask of an
// upstream allocator. The engines' host threads call them, under the engines' own serialisation.
#pragma once

#include "engine/core/base_encoder.h"
#include "engine/host/encode_stats_cache.h"
#include "engine/host/encoder_records.h"
#include "engine/host/mfx_encode_params.h"

// The record of the encoder's current parameters (refreshed from the SDK), with the stored preset and the
// session's implementation. E_FAIL without a core.
HRESULT ReadEncoderParams(CBaseEncoder* pCore, MfxEncodeParams* pEnc, uint32_t preset,
                          VideoEncoderParams* pOut);

// The statistics record; while running, the encoder's parameters and counts are refreshed first.
HRESULT ReadEncoderStatistics(CBaseEncoder* pCore, bool running, MfxEncodeParams* pEnc,
                              EncodeStatsCache* pStats, uint32_t framesSubmitted,
                              VideoEncoderStatistics* pOut);

// The faces' small answers: a copy of the engine's name for the caller to free ("" without one), the core's
// session wrapper (null without a core) and the mark that the session is shared (nothing reads it).
HRESULT CopyEngineName(const wchar_t* name, BSTR* pName);
HRESULT GetCoreSession(CBaseEncoder* pCore, MFXVideoSession** ppSession);
HRESULT MarkSessionShared(CBaseEncoder* pCore);

// Publishes "IsHWMfxLib" (hardware: the session is a hardware one) and "IsEncodePartiallyAccelerated" (the
// core's flag) through the statistics key provider, which names no key: nothing is written.
HRESULT PublishAccelerationValues(const CBaseEncoder* pCore, BOOL hardware);

// MFX_MEMTYPE_FROM_ENCODE when the stage's two descriptions are equal, else MFX_MEMTYPE_FROM_VPPIN.
HRESULT GetInputMemTypeFlags(const mfxVideoParam& vpp, BOOL* pVppInUse, DWORD* pFlags);

struct SurfaceCountRules {
    bool videoMemoryOnHardware;  // hardware sessions take their input in video memory
    bool pluginChainInput;       // RGB that goes through the colour-conversion plug-in chain
};

// The input surfaces that the encoder, and the stage before it, need. The stages of an initialised core are
// not asked again (that would replace them): its own count stands.
HRESULT QuerySurfaceCounts(CBaseEncoder* pCore, MfxEncodeParams* pEnc, mfxVideoParam* pVpp, ULONG size,
                           const SurfaceCountRules& rules, BOOL* pVppInUse, USHORT* pMin, USHORT* pSuggested);

// Whether the core runs at another frame size than the engine's parameters now ask for (a new input type
// was applied while it ran): it must be initialised again.
bool CoreSizeDiffers(const CBaseEncoder* pCore, const mfxFrameInfo& wanted);

// Whether a flush restarts the core: it has had frames and runs, or it failed delivering one (a restart
// is the only way a graph or a host gets it back), but was not stopped.
bool IsRestartedByFlush(const CBaseEncoder* pCore, uint32_t framesSubmitted);
