/*
 * Describes, allocates, maps and copies frames in system memory. FramePitch is the base of the
 * runtime's own layout: FrameBytes sizes a buffer from it and MapFrame places the planes in that
 * buffer, so the three must agree for each FourCC. GetPlanes goes the other way and reads the
 * planes from any mapped frame data, whoever allocated it. FrameMemory keeps the live frames in a
 * set under its mutex, and a memory id is the address of such a frame, accepted only while it is
 * in the set.
 */
#include "platform/mfx/runtime/frame_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/mfx/frame_pitch.h"

namespace mfx_runtime {
namespace {

size_t AlignUp(size_t value, size_t alignment)
{
    // Works for any alignment above zero, not just powers of two: 100 to a multiple of 32 is 131 /
    // 32 * 32 = 128.
    return (value + alignment - 1) / alignment * alignment;
}

size_t EvenUp(size_t value)
{
    return AlignUp(value, 2);
}

}  // namespace

bool GetPlanes(mfxU32 fourCC, mfxU16 width, mfxU16 height, const mfxFrameData& data, PlaneLayout& layout)
{
    const size_t pitch = PitchOf(data);
    const size_t chromaRows = (height + 1) / 2;
    layout = {};
    switch (fourCC) {
    case MFX_FOURCC_NV12:
        // Interleaved chroma needs a whole pair at an odd edge: a 5 x 5 frame has luma rows of 5
        // bytes and 3 chroma rows of 6.
        layout = {2, {{data.Y, pitch, width, height}, {data.UV, pitch, EvenUp(width), chromaRows}}};
        break;
    case MFX_FOURCC_P010:
        layout = {2, {{data.Y, pitch, 2u * width, height}, {data.UV, pitch, 2 * EvenUp(width), chromaRows}}};
        break;
    case MFX_FOURCC_YV12: {
        const size_t chromaWidth = (width + 1) / 2;
        // Each chroma plane has half the pitch and half the width rounded up, so width 5 gives 3
        // bytes a row.
        layout = {3,
                  {{data.Y, pitch, width, height},
                   {data.U, pitch / 2, chromaWidth, chromaRows},
                   {data.V, pitch / 2, chromaWidth, chromaRows}}};
        break;
    }
    case MFX_FOURCC_YUY2: layout = {1, {{data.Y, pitch, 2 * EvenUp(width), height}}}; break;
    case MFX_FOURCC_RGB4: {
        // Blue comes first in memory, but each of the three may be the one that is set.
        mfxU8* first = nullptr;
        // The lowest pointer that is set marks the start of the pixels. If none is set, first
        // stays null and the check at the end refuses the frame.
        for (mfxU8* plane : {data.B, data.G, data.R})
            if (plane && (!first || plane < first))
                first = plane;
        layout = {1, {{first, pitch, 4u * width, height}}};
        break;
    }
    default: return false;
    }
    // A pitch smaller than the row would make rows overlap, so it is refused like a missing plane.
    for (int i = 0; i < layout.count; ++i)
        if (!layout.planes[i].data || layout.planes[i].pitch < layout.planes[i].rowBytes)
            return false;
    return true;
}

size_t FramePitch(mfxU32 fourCC, mfxU16 width)
{
    switch (fourCC) {
    case MFX_FOURCC_NV12:
    // Rounding to 32 also leaves room for the last chroma pair of an odd width and keeps the pitch
    // even, which YV12 needs for its half-pitch planes. Width 100 gives 128.
    case MFX_FOURCC_YV12: return AlignUp(width, 32);
    case MFX_FOURCC_P010:
    case MFX_FOURCC_YUY2: return AlignUp(2 * EvenUp(width), 32);
    case MFX_FOURCC_RGB4: return AlignUp(4u * width, 32);
    default: return 0;
    }
}

size_t FrameBytes(mfxU32 fourCC, mfxU16 width, mfxU16 height)
{
    const size_t pitch = FramePitch(fourCC, width);
    const size_t chromaRows = (height + 1) / 2;
    switch (fourCC) {
    case MFX_FOURCC_NV12:
    case MFX_FOURCC_YV12:
    // The two half-pitch chroma planes of YV12 take as much room as one interleaved plane at full
    // pitch. NV12 at 100 x 50 takes 128 * (50 + 25) = 9600 bytes.
    case MFX_FOURCC_P010: return pitch * (height + chromaRows);
    case MFX_FOURCC_YUY2:
    case MFX_FOURCC_RGB4: return pitch * height;
    default: return 0;
    }
}

void MapFrame(mfxU32 fourCC, mfxU16 width, mfxU16 height, mfxU8* base, mfxFrameData& data)
{
    const size_t pitch = FramePitch(fourCC, width);
    // The pitch is split into two 16-bit halves. RGB4 at width 20000 has pitch 80000, stored as 1
    // and 14464.
    data.PitchHigh = static_cast<mfxU16>(pitch >> 16);
    data.PitchLow = static_cast<mfxU16>(pitch);
    switch (fourCC) {
    case MFX_FOURCC_NV12:
    case MFX_FOURCC_P010:
        data.Y = base;
        data.UV = base + pitch * height;
        // V is one sample after U within a pair, which is one byte in NV12 and two in P010.
        data.V = data.UV + (fourCC == MFX_FOURCC_NV12 ? 1 : 2);
        break;
    case MFX_FOURCC_YV12:
        data.Y = base;
        // In YV12 the V plane comes before the U plane.
        data.V = base + pitch * height;
        data.U = data.V + pitch / 2 * ((height + 1) / 2);
        break;
    case MFX_FOURCC_YUY2:
        data.Y = base;
        data.U = base + 1;
        data.V = base + 3;
        break;
    case MFX_FOURCC_RGB4:
        data.B = base;
        data.G = base + 1;
        data.R = base + 2;
        data.A = base + 3;
        break;
    default: break;
    }
}

// One allocated frame. The bytes are sized once in Alloc and not resized later, so mapped pointers
// stay valid until the frame is freed.
struct FrameMemory::Frame {
    mfxFrameInfo info;
    std::vector<mfxU8> bytes;
};

FrameMemory::~FrameMemory()
{
    // Frames that were not given back through Free are released with the allocator.
    for (void* frame : m_Frames)
        delete static_cast<Frame*>(frame);
}

mfxStatus FrameMemory::Alloc(const mfxFrameAllocRequest& request, mfxFrameAllocResponse& response)
{
    const mfxFrameInfo& info = request.Info;
    const size_t bytes = FrameBytes(info.FourCC, info.Width, info.Height);
    // FrameBytes gives 0 both for an unknown FourCC and for an empty size; the size tells the two
    // errors apart.
    if (bytes == 0)
        return info.Width && info.Height ? MFX_ERR_UNSUPPORTED : MFX_ERR_INVALID_VIDEO_PARAM;
    if (!(request.Type & MFX_MEMTYPE_SYSTEM_MEMORY))
        return MFX_ERR_UNSUPPORTED;
    const mfxU16 count = std::max(request.NumFrameSuggested, request.NumFrameMin);
    if (count == 0)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    // The id array passes to the response and stays allocated until Free deletes it.
    auto* ids = new (std::nothrow) mfxMemId[count];
    if (!ids)
        return MFX_ERR_MEMORY_ALLOC;
    std::lock_guard lock(m_Mutex);
    for (mfxU16 i = 0; i < count; ++i) {
        auto* frame = new (std::nothrow) Frame{info, {}};
        try {
            if (frame)
                frame->bytes.resize(bytes);
        } catch (const std::bad_alloc&) {
            delete frame;
            frame = nullptr;
        }
        if (!frame) {
            // All or nothing: if the third frame fails (i = 2), frames 0 and 1 are taken out of
            // the set and deleted. Entries from i on have not been set and must not be touched.
            for (mfxU16 j = 0; j < i; ++j) {
                m_Frames.erase(ids[j]);
                delete static_cast<Frame*>(ids[j]);
            }
            delete[] ids;
            return MFX_ERR_MEMORY_ALLOC;
        }
        ids[i] = frame;
        m_Frames.insert(frame);
    }
    response = {};
    response.AllocId = request.AllocId;
    response.mids = ids;
    response.NumFrameActual = count;
    return MFX_ERR_NONE;
}

bool FrameMemory::Owns(mfxMemId id)
{
    std::lock_guard lock(m_Mutex);
    return m_Frames.count(id) != 0;
}

mfxStatus FrameMemory::Lock(mfxMemId id, mfxFrameData* data)
{
    if (!data)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Frames.count(id))
        return MFX_ERR_INVALID_HANDLE;
    auto* frame = static_cast<Frame*>(id);
    // No lock count is kept. A frame can be mapped several times at once, and each caller gets the
    // same addresses.
    MapFrame(frame->info.FourCC, frame->info.Width, frame->info.Height, frame->bytes.data(), *data);
    return MFX_ERR_NONE;
}

mfxStatus FrameMemory::Unlock(mfxMemId id, mfxFrameData* data)
{
    std::lock_guard lock(m_Mutex);
    if (!m_Frames.count(id))
        return MFX_ERR_INVALID_HANDLE;
    if (data) {
        data->PitchHigh = data->PitchLow = 0;
        // In mfxFrameData the other plane names share storage with Y, U and V, so these four
        // assignments clear the RGB pointers too. MemId stays, and the frame's memory is not
        // affected.
        data->Y = data->U = data->V = data->A = nullptr;
    }
    return MFX_ERR_NONE;
}

mfxStatus FrameMemory::Free(mfxFrameAllocResponse& response)
{
    if (!response.mids)
        return MFX_ERR_INVALID_HANDLE;
    {
        std::lock_guard lock(m_Mutex);
        // Every id is checked before anything is deleted, so a response with a foreign id is
        // refused whole and left unchanged.
        for (mfxU16 i = 0; i < response.NumFrameActual; ++i)
            if (!m_Frames.count(response.mids[i]))
                return MFX_ERR_INVALID_HANDLE;
        for (mfxU16 i = 0; i < response.NumFrameActual; ++i) {
            m_Frames.erase(response.mids[i]);
            delete static_cast<Frame*>(response.mids[i]);
        }
    }
    delete[] response.mids;
    response.mids = nullptr;
    response.NumFrameActual = 0;
    return MFX_ERR_NONE;
}

mfxStatus IncreaseReference(mfxFrameData* data)
{
    if (!data)
        return MFX_ERR_NULL_PTR;
    // The count is a plain field of a public struct, so atomic_ref makes the update atomic in
    // place. A failed exchange loads the current value into count, and the limit is tested again
    // before the next try; 65535 is refused because one more would wrap to 0.
    std::atomic_ref<mfxU16> locked(data->Locked);
    mfxU16 count = locked.load();
    do {
        if (count == 0xFFFF)
            return MFX_ERR_UNDEFINED_BEHAVIOR;
    } while (!locked.compare_exchange_weak(count, static_cast<mfxU16>(count + 1)));
    return MFX_ERR_NONE;
}

mfxStatus DecreaseReference(mfxFrameData* data)
{
    if (!data)
        return MFX_ERR_NULL_PTR;
    std::atomic_ref<mfxU16> locked(data->Locked);
    mfxU16 count = locked.load();
    do {
        // A count of 0 has no user to release, and taking one off would wrap it to 65535.
        if (count == 0)
            return MFX_ERR_UNDEFINED_BEHAVIOR;
    } while (!locked.compare_exchange_weak(count, static_cast<mfxU16>(count - 1)));
    return MFX_ERR_NONE;
}

mfxStatus CopyFrame(mfxFrameSurface1& destination, const mfxFrameSurface1& source)
{
    const mfxFrameInfo& info = source.Info;
    // FramePitch is 0 for an unknown FourCC or zero width. With those ruled out, a failure of
    // GetPlanes below means that a frame is not properly mapped.
    if (destination.Info.FourCC != info.FourCC || destination.Info.Width != info.Width ||
        destination.Info.Height != info.Height || FramePitch(info.FourCC, info.Width) == 0)
        return MFX_ERR_UNSUPPORTED;
    PlaneLayout from, to;
    if (!GetPlanes(info.FourCC, info.Width, info.Height, source.Data, from) ||
        !GetPlanes(info.FourCC, info.Width, info.Height, destination.Data, to))
        return MFX_ERR_NULL_PTR;
    // Copied row by row because the two pitches may differ. The whole frame is copied, not just
    // its crop, and the padding after each row is left alone.
    for (int i = 0; i < from.count; ++i)
        for (size_t row = 0; row < from.planes[i].rows; ++row)
            std::memcpy(to.planes[i].data + row * to.planes[i].pitch,
                        from.planes[i].data + row * from.planes[i].pitch, from.planes[i].rowBytes);
    return MFX_ERR_NONE;
}

}  // namespace mfx_runtime
