// Frames for the platform tests: surfaces over buffers that the test owns, and an external frame allocator
// that counts what the runtime asks of it. Its frames have a pitch of their own so that the runtime cannot
// guess it.
#pragma once

#include <mfxvideo.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "tests/support/host.h"

// A surface over `bytes`, tightly packed as Pack lays pictures out, with the given pitch.
mfxFrameSurface1 SurfaceOver(Bytes& bytes, mfxU32 fourCC, int width, int height, int pitch);

class TestAllocator {
public:
    TestAllocator();
    operator mfxFrameAllocator*() { return &m_Allocator; }

    std::atomic<int> allocs{0}, locks{0}, unlocks{0}, frees{0};
    static constexpr int PITCH_PADDING = 48;

private:
    struct Frame {
        mfxFrameInfo info;
        Bytes bytes;
    };
    static mfxStatus MFX_CDECL Alloc(mfxHDL pthis, mfxFrameAllocRequest* request,
                                     mfxFrameAllocResponse* response);
    static mfxStatus MFX_CDECL Lock(mfxHDL pthis, mfxMemId id, mfxFrameData* data);
    static mfxStatus MFX_CDECL Unlock(mfxHDL pthis, mfxMemId id, mfxFrameData* data);
    static mfxStatus MFX_CDECL GetHDL(mfxHDL pthis, mfxMemId id, mfxHDL* handle);
    static mfxStatus MFX_CDECL Free(mfxHDL pthis, mfxFrameAllocResponse* response);

    mfxFrameAllocator m_Allocator{};
};
