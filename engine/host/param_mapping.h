// The mappings between the engines' parameter record and the SDK's encoder parameters, the record's H.265
// defaults, and the record that the H.265 settings block asks for. Shared by both host engines; free of
// state, any thread.
#pragma once

#include <windows.h>

#include <mfxstructures.h>

#include "engine/host/encoder_records.h"

// Record to SDK parameters. The preset is applied before the record, and its own choices again after it
// (see ApplyPresetChoices); a codec without a preset bit-rate curve keeps the bit rate it has. An unknown
// preset gives MFX_ERR_UNSUPPORTED and changes nothing; low latency over constant QP gives
// MFX_ERR_INCOMPATIBLE_VIDEO_PARAM.
mfxStatus SettingsToVideoParam(const VideoEncoderParams* pRecord, mfxVideoParam* pParams);
// SDK parameters to record; the frame-rate switch, the preset, the implementation and the reserved words
// are left as they are.
mfxStatus VideoParamToSettings(const mfxVideoParam* pParams, VideoEncoderParams* pRecord);

void SetH265DefaultParams(VideoEncoderParams* pRecord);

// The record that a settings block asks for at the start of streaming. outputFps is the output type's
// frame rate, used when the block names none.
VideoEncoderParams MakeRecordFromSettings(const H265EncoderSettings& settings, double outputFps);

// Whether going from one parameter set to the other changes only the bit rate (and the buffer that follows
// it), which a running encoder takes in place.
BOOL IsBitrateOnlyChange(const mfxVideoParam* pOld, const mfxVideoParam* pNew);

// The record's preset with "none" (-1) as 0.
uint32_t EffectivePreset(uint32_t preset);

// Frames per second of a frame time; a missing or zero time gives fallbackFps, or else 30 frames/s.
double FrameRateFromFrameTime(LONGLONG avgTimePerFrame, double fallbackFps = 0);
