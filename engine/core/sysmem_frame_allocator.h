// Frames in system memory: each frame is one buffer of a buffer allocator, holding a 96-byte header
// ("FRME" and the frame's description) and then its planes. The encoder core makes one when no allocator was
// handed in; the colour-conversion plug-in locks frames through it.
#pragma once

#include "engine/core/buffer_allocator.h"
#include "engine/core/frame_allocator.h"

struct SysMemAllocatorParams : mfxAllocatorParams {
    MFXBufferAllocator* pBufferAllocator = nullptr;
};

class SysMemFrameAllocator : public BaseFrameAllocator {
public:
    static constexpr mfxU32 ID_FRAME = 0x454D5246;  // "FRME"
    static constexpr mfxU32 FRAME_HEADER_SIZE = 96;

    SysMemFrameAllocator() = default;
    ~SysMemFrameAllocator() override;

    mfxStatus Init(mfxAllocatorParams* pParams) override;
    mfxStatus Close() override;
    mfxStatus LockFrame(mfxMemId mid, mfxFrameData* pData) override;
    mfxStatus UnlockFrame(mfxMemId mid, mfxFrameData* pData) override;
    mfxStatus GetFrameHandle(mfxMemId mid, mfxHDL* pHandle) override;
    mfxStatus CheckRequestType(mfxFrameAllocRequest* pRequest) override;
    mfxStatus FreeResponse(mfxFrameAllocResponse* pResponse) override;
    mfxStatus AllocResponse(mfxFrameAllocRequest* pRequest, mfxFrameAllocResponse* pResponse) override;

    // The bytes of the planes of one frame; 0 for a FourCC without a layout here.
    static mfxU32 GetPlaneBytes(mfxU32 fourcc, mfxU32 width, mfxU32 height);

private:
    MFXBufferAllocator* m_pBufferAllocator = nullptr;
    bool m_bOwnsBufferAllocator = false;
};

// Copies the head of the surface record and its planes, row by row with the source pitch. Nothing calls it.
mfxStatus CopySurface(mfxFrameSurface1* dst, const mfxFrameSurface1* src);
