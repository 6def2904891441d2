/*
 * Builds picture surfaces over memory held elsewhere and gives the runtime a frame allocator whose
 * calls can be counted. The constructor fills a table of C callbacks with pthis set to the object,
 * and the counting callbacks find their counters through that pointer. A memory id is the address
 * of a heap Frame: Alloc creates it, Lock lays a surface over its bytes, and Free deletes it.
 * Alloc and Lock both take the pitch from PitchFor, so the two agree on the layout.
 */
#include "tests/platform/test_frames.h"

namespace {

// For a width of 64 this gives 64 * 4 + 48 = 304 bytes for RGB4 and 64 + 48 = 112 for NV12, where
// only the luma plane counts.
int PitchFor(const mfxFrameInfo& info)
{
    const int bytesPerPixel = info.FourCC == MFX_FOURCC_RGB4 ? 4 : info.FourCC == MFX_FOURCC_YUY2 ? 2 : 1;
    return info.Width * bytesPerPixel + TestAllocator::PITCH_PADDING;
}

}  // namespace

mfxFrameSurface1 SurfaceOver(Bytes& bytes, mfxU32 fourCC, int width, int height, int pitch)
{
    mfxFrameSurface1 surface{};
    mfxFrameInfo& info = surface.Info;
    info.FourCC = fourCC;
    info.Width = static_cast<mfxU16>(width);
    info.Height = static_cast<mfxU16>(height);
    info.CropW = info.Width;
    info.CropH = info.Height;
    info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    info.FrameRateExtN = 30;
    info.FrameRateExtD = 1;
    mfxFrameData& data = surface.Data;
    data.Pitch = static_cast<mfxU16>(pitch);
    uint8_t* base = bytes.data();
    const size_t chromaPitch = static_cast<size_t>(pitch) / 2;
    switch (fourCC) {
    case MFX_FOURCC_NV12:
        data.Y = base;
        data.UV = base + static_cast<size_t>(pitch) * height;
        data.V = data.UV + 1;
        break;
    case MFX_FOURCC_YV12:
        data.Y = base;
        // V comes before U in YV12. With pitch 38 and height 22, V starts at 836 and U at 836 + 19
        // * 11 = 1045.
        data.V = base + static_cast<size_t>(pitch) * height;
        data.U = data.V + chromaPitch * ((height + 1) / 2);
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
    }
    return surface;
}

TestAllocator::TestAllocator()
{
    // The table keeps this address, so the object must stay in place while a session uses it.
    m_Allocator.pthis = this;
    m_Allocator.Alloc = Alloc;
    m_Allocator.Lock = Lock;
    m_Allocator.Unlock = Unlock;
    m_Allocator.GetHDL = GetHDL;
    m_Allocator.Free = Free;
}

mfxStatus TestAllocator::Alloc(mfxHDL pthis, mfxFrameAllocRequest* request, mfxFrameAllocResponse* response)
{
    ++static_cast<TestAllocator*>(pthis)->allocs;
    const mfxFrameInfo& info = request->Info;
    const size_t pitch = PitchFor(info);
    const size_t rows = info.FourCC == MFX_FOURCC_NV12 || info.FourCC == MFX_FOURCC_YV12
                            ? info.Height + (info.Height + 1) / 2
                            : info.Height;
    auto* ids = new mfxMemId[request->NumFrameSuggested];
    for (int i = 0; i < request->NumFrameSuggested; ++i)
        ids[i] = new Frame{info, Bytes(pitch * rows, 0)};
    *response = {};
    response->mids = ids;
    response->NumFrameActual = request->NumFrameSuggested;
    return MFX_ERR_NONE;
}

mfxStatus TestAllocator::Lock(mfxHDL pthis, mfxMemId id, mfxFrameData* data)
{
    ++static_cast<TestAllocator*>(pthis)->locks;
    auto* frame = static_cast<Frame*>(id);
    const mfxFrameInfo& info = frame->info;
    const mfxFrameSurface1 surface =
        SurfaceOver(frame->bytes, info.FourCC, info.Width, info.Height, PitchFor(info));
    data->Pitch = surface.Data.Pitch;
    // The header's unions make R, G and B share storage with Y, U and V, and UV with U, so these
    // copies serve the RGB4 and NV12 pointers too.
    data->Y = surface.Data.Y;
    data->U = surface.Data.U;
    data->V = surface.Data.V;
    data->A = surface.Data.A;
    return MFX_ERR_NONE;
}

mfxStatus TestAllocator::Unlock(mfxHDL pthis, mfxMemId, mfxFrameData* data)
{
    ++static_cast<TestAllocator*>(pthis)->unlocks;
    if (data)
        data->Y = data->U = data->V = data->A = nullptr;
    return MFX_ERR_NONE;
}

mfxStatus TestAllocator::GetHDL(mfxHDL, mfxMemId id, mfxHDL* handle)
{
    *handle = id;
    return MFX_ERR_NONE;
}

mfxStatus TestAllocator::Free(mfxHDL pthis, mfxFrameAllocResponse* response)
{
    ++static_cast<TestAllocator*>(pthis)->frees;
    for (int i = 0; i < response->NumFrameActual; ++i)
        delete static_cast<Frame*>(response->mids[i]);
    delete[] response->mids;
    response->mids = nullptr;
    return MFX_ERR_NONE;
}
