// The encoder core's own colour converter: the system's converter from the input's format to NV12, run on the
// thread that submits the frame, with the allocator of the surfaces it writes. One submitting thread at a
// time.
#pragma once

#include <windows.h>

#include <mfxvideo.h>

#include "common/media/videoformat.h"

class CColorSpaceConverter;

struct OwnConverter {
    OwnConverter() = default;
    ~OwnConverter();
    OwnConverter(const OwnConverter&) = delete;
    OwnConverter& operator=(const OwnConverter&) = delete;

    CColorSpaceConverter* pConverter = nullptr;
    mfxFrameAllocator* pAllocator = nullptr;
    BYTE bBottomUp = 0;

    // Creates the converter from the format of vpp.In to NV12 without resizing. A failure leaves no converter
    // and sets *pStatus to -3 (a failing route) or -4 (no route); success leaves *pStatus alone.
    void InitOwnConverter(const mfxVideoParam* par, BOOL bI420, mfxStatus* pStatus);
    void ReleaseOwnConverter();

    // Converts one input frame into an own surface: the encoder core's conversion step.
    mfxStatus ConvertFrame(const mfxFrameSurface1* pIn, mfxFrameSurface1* pOut) const;
    // The same conversion, under the name of the converter record's family. Nothing calls it.
    mfxStatus ConvertOwnSurface(mfxFrameSurface1* pIn, mfxFrameSurface1* pOut) const;
    mfxStatus LockOwnSurface(mfxFrameSurface1* pSurface) const;
    mfxStatus UnlockOwnSurface(mfxFrameSurface1* pSurface) const;
};

eVIDEOFORMAT FourccToVideoFormat(mfxU32 fourcc, BOOL bI420);
