// How both host engines drive their encoder core alike: initialising it for their parameters, draining it,
// noticing a new frame size between samples, and applying a parameter record to their SDK parameters. The
// engines differ only in the arguments. Called on the engines' host threads, under their streaming lock
// where they stream.
#pragma once

#include <atomic>

#include "engine/core/base_encoder.h"
#include "engine/host/encoder_records.h"
#include "engine/host/frame_times.h"
#include "engine/host/mfx_encode_params.h"

struct CoreInitOptions {
    INotifier* pNotifier;
    BOOL i420;            // YV12 frames carry their chroma planes in I420 order
    BOOL rgbPluginRoute;  // RGB input through the colour-conversion plug-in chain
    BOOL bottomUp;        // that RGB input is stored bottom-up
};

// The core's Init with the plug-in chain's options; on success the frame times start afresh for the new
// initialisation (the frames before went with the old one). pEnc receives the encoder's own parameters.
mfxStatus InitEngineCore(CBaseEncoder* pCore, MfxEncodeParams* pEnc, mfxVideoParam* pVpp,
                         const CoreInitOptions& options, FrameTimes* pTimes);

// The core's drain, one buffered frame a call, until it has no more or `stopped` is set; the result as
// MapDrainStatus gives it for an encoder of that frame.
HRESULT DrainEngineCore(CBaseEncoder* pCore, const std::atomic<BOOL>& stopped, const mfxFrameInfo& encoder);

// Whether a sample's frame description asks for another frame size than the encoder has; the encoder then
// takes it. With the SDK stage in use, or needed, the encoder sees the stage's output instead.
BOOL TakeInputFrameSize(const CBaseEncoder* pCore, BOOL vppInUse, const mfxVideoParam& vpp,
                        const mfxFrameInfo* pInfo, mfxFrameInfo* pEncoder);

struct RecordChange {
    bool changed;       // the record differed from the stored one and is stored now
    bool frameChanged;  // the encoder's frame size follows the record's crop
};

// Applies a record to the encoder parameters: the stored record takes the encoder's crop first, and a record
// equal to it changes nothing. While an encoder runs its frame (size, crop and its offsets) stays; else the
// frame and the stage's output follow the record's crop, aligned to widthAlignment. An unknown preset (or
// another mapping failure) gives its status and changes nothing.
mfxStatus ApplyRecord(const VideoEncoderParams& record, bool running, mfxU16 widthAlignment,
                      VideoEncoderParams* pStored, MfxEncodeParams* pEnc, mfxVideoParam* pVpp,
                      RecordChange* pChange);
