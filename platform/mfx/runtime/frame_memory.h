// Frames in system memory: where a FourCC keeps its planes, the runtime's own frame allocator, reference
// counts on surfaces and frame copies. Everything here may be called from any thread.
#pragma once

#include <mfxvideo.h>

#include <mutex>
#include <unordered_set>

namespace mfx_runtime {

// The planes of a frame of a FourCC that this runtime knows, as byte rows.
struct Plane {
    mfxU8* data = nullptr;
    size_t pitch = 0;
    size_t rowBytes = 0;
    size_t rows = 0;
};

struct PlaneLayout {
    int count = 0;
    Plane planes[3];
};

// The planes of a mapped frame of this size, taken from its frame data. False for an unknown FourCC or a
// frame that is not mapped.
bool GetPlanes(mfxU32 fourCC, mfxU16 width, mfxU16 height, const mfxFrameData& data, PlaneLayout& layout);

// The pitch and the bytes of a frame of this FourCC in the runtime's own memory; 0 for an unknown FourCC.
size_t FramePitch(mfxU32 fourCC, mfxU16 width);
size_t FrameBytes(mfxU32 fourCC, mfxU16 width, mfxU16 height);
// Sets the plane pointers and the pitch of a frame that starts at `base`.
void MapFrame(mfxU32 fourCC, mfxU16 width, mfxU16 height, mfxU8* base, mfxFrameData& data);

// The runtime's frame allocator, for frames that plug-ins ask the session for when the application gave none.
class FrameMemory {
public:
    ~FrameMemory();

    mfxStatus Alloc(const mfxFrameAllocRequest& request, mfxFrameAllocResponse& response);
    mfxStatus Lock(mfxMemId id, mfxFrameData* data);
    mfxStatus Unlock(mfxMemId id, mfxFrameData* data);
    mfxStatus Free(mfxFrameAllocResponse& response);
    bool Owns(mfxMemId id);

private:
    struct Frame;
    std::mutex m_Mutex;
    std::unordered_set<void*> m_Frames;
};

// The count of users of a surface, which applications read without a lock.
mfxStatus IncreaseReference(mfxFrameData* data);
mfxStatus DecreaseReference(mfxFrameData* data);

// Copies the picture of one mapped frame into another of the same FourCC and size.
mfxStatus CopyFrame(mfxFrameSurface1& destination, const mfxFrameSurface1& source);

}  // namespace mfx_runtime
