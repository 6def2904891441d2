// What the two H.265 engines, the Media Foundation one and the DirectShow one, do alike: their name and
// starting parameters, the bitstream adapter of an output format, and the change of a running encoder's bit
// rate alone. Called on the engines' host threads.
#pragma once

#include <windows.h>

#include <memory>

#include "engine/core/base_encoder.h"
#include "engine/host/encode_stats_cache.h"
#include "engine/host/encoder_records.h"
#include "engine/host/mfx_encode_params.h"
#include "hevcformat/bitstream_adapter.h"

class CBuffer;

// The engines' name, the record's H.265 defaults and the encoder parameters that they give; E_OUTOFMEMORY
// when the name cannot be allocated (the parameters are set all the same).
HRESULT SetUpH265Engine(BSTR* pName, VideoEncoderParams* pRecord, mfxVideoParam* pEncParams);

// A new adapter for an output format with this bitmap header: length prefixes for hvc1, HVC1, hev1 and HEV1,
// Annex B otherwise. No header gives E_POINTER; on any failure *pAdapter is empty.
HRESULT CreateH265Adapter(const BITMAPINFOHEADER* pHeader, std::unique_ptr<CBitstreamAdapter>* pAdapter);

// The parameter sets that the adapter leaves out of the stream; E_UNEXPECTED without an adapter.
HRESULT SetH265SequenceHeader(CBitstreamAdapter* pAdapter, CBuffer* pHeader);

// The record that a settings block asks for at the start of streaming, for an output type of that frame time:
// a missing frame time means the input's rate (from the statistics), or else about 30 frames/s.
VideoEncoderParams RecordForSettings(const H265EncoderSettings& settings, LONGLONG outputFrameTime,
                                     const EncodeStatsCache* pStats);

// Applies a record that changes only the bit rate to the running encoder: S_OK once the core took it (the
// encoder parameters, which the core reads back from the encoder, and the stored record then follow),
// E_FAIL when the encoder refused it (the rate in force stays). S_FALSE leaves everything as it was: the
// record changes more (its crop included) or not the rate, its preset is not the stored one, or no encoder
// runs; the engine's general SetParams then takes the record.
HRESULT ChangeBitrateOnly(CBaseEncoder* pCore, const VideoEncoderParams& record, MfxEncodeParams* pEncParams,
                          VideoEncoderParams* pStored);
