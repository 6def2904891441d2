// The engines' SDK encoder parameters: an mfxVideoParam that carries its own extension list, so that
// copies stay self-contained. Plain data; the engines' host threads.
#pragma once

#include <windows.h>

#include <mfxstructures.h>

// An mfxVideoParam with its own extension list and coding option, which only AVC attaches.
struct MfxEncodeParams : public mfxVideoParam {
    explicit MfxEncodeParams(mfxU32 codecId = 0);
    MfxEncodeParams(const MfxEncodeParams& other);
    MfxEncodeParams& operator=(const MfxEncodeParams& other);
    // Takes the parameters of p, keeping this block's own extension list.
    void Assign(const mfxVideoParam& p);
    // For constant QP, the QPs of p.
    void CopyQuantizers(const mfxVideoParam& p);

    mfxExtBuffer* ExtList[1];
    mfxExtCodingOption CodingOption;
};

// Whether the first coding option attached to p asks for CAVLC.
BOOL IsCavlcOn(const mfxVideoParam* p);
