/*
 * Builds video frames in plain memory blocks and turns a block's id back into plane pointers.
 * AllocResponse stamps a header with the picture description into each block, and LockFrame later
 * trusts nothing but that header, checked against the block's size, to place the planes.
 * GetPlaneBytes is the size rule for both sides, so a new format needs a case there and in
 * LockFrame. Blocks come from a buffer allocator that is either borrowed or made by Init, which
 * has to run before frames are allocated or locked.
 */
#include "engine/core/sysmem_frame_allocator.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "common/trace/trace.h"

namespace {

// Sits at the start of each block, ahead of the planes: 4 bytes of id, 68 of description and 24
// reserved make 96. The assertions below stop the build if a change of the SDK's record would
// shift the planes.
struct FrameHeader {
    mfxU32 id;
    mfxFrameInfo info;
    mfxU8 reserved[24];
};
static_assert(sizeof(mfxFrameInfo) == 68);
static_assert(sizeof(FrameHeader) == SysMemFrameAllocator::FRAME_HEADER_SIZE);

}  // namespace

SysMemFrameAllocator::~SysMemFrameAllocator()
{
    // Closing has to happen in this destructor: virtual calls still reach this class's
    // FreeResponse here, but no longer do once the base's destructor runs.
    Close();
}

mfxU32 SysMemFrameAllocator::GetPlaneBytes(mfxU32 fourcc, mfxU32 width, mfxU32 height)
{
    // Chroma covers whole pairs of pixels, so an odd width is rounded down for it. NV12 at
    // 1920x1088 takes 2088960 bytes of luma and 544 * 1920 = 1044480 of chroma, 3133440 in all; at
    // 5x4 it takes 20 + 2 * 4 = 28.
    const mfxU32 evenWidth = width & ~1u;
    switch (fourcc) {
    case MFX_FOURCC_NV12:
    case MFX_FOURCC_YV12: return width * height + (height / 2) * evenWidth;
    case MFX_FOURCC_P010: return 2 * (width * height + (height / 2) * evenWidth);
    case MFX_FOURCC_YUY2: return height * (width + evenWidth);
    case MFX_FOURCC_RGB3: return width * height * 3;
    case MFX_FOURCC_RGB4: return width * height * 4;
    default: return 0;
    }
}

mfxStatus SysMemFrameAllocator::Init(mfxAllocatorParams* pParams)
{
    if (pParams) {
        // Parameters of another allocator kind are refused before anything changes. A buffer
        // allocator handed in this way stays the caller's and must outlive this object's use of
        // it.
        auto* params = dynamic_cast<SysMemAllocatorParams*>(pParams);
        if (!params) {
            return MFX_ERR_NOT_INITIALIZED;
        }
        m_pBufferAllocator = params->pBufferAllocator;
        m_bOwnsBufferAllocator = false;
    }
    // Reached with null parameters or with parameters that carry no buffer allocator. One that is
    // already set is kept, so a repeated call with null changes nothing.
    if (!m_pBufferAllocator) {
        m_pBufferAllocator = new (std::nothrow) SysMemBufferAllocator;
        if (!m_pBufferAllocator) {
            return MFX_ERR_MEMORY_ALLOC;
        }
        m_bOwnsBufferAllocator = true;
    }
    return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::Close()
{
    // Frames go first, because freeing them needs the buffer allocator that is deleted next. A
    // borrowed one is left alone and its pointer stays set; after an owned one is gone the other
    // methods answer not initialised until Init runs again.
    CloseResponses();
    if (m_bOwnsBufferAllocator) {
        delete m_pBufferAllocator;
        m_pBufferAllocator = nullptr;
        m_bOwnsBufferAllocator = false;
    }
    return MFX_ERR_NONE;
}

// Locks the block, proves that it is a frame of this allocator and derives the plane pointers from
// its header. On success the block stays locked until UnlockFrame.
mfxStatus SysMemFrameAllocator::LockFrame(mfxMemId mid, mfxFrameData* pData)
{
    if (!m_pBufferAllocator) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (!pData) {
        return MFX_ERR_NULL_PTR;
    }
    mfxU8* frame = nullptr;
    const mfxStatus sts = m_pBufferAllocator->LockBuffer(mid, &frame);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    // The block must hold the frame header, and the planes that the header describes.
    const mfxU32 size = m_pBufferAllocator->GetBufferSize(mid);
    const FrameHeader* header = reinterpret_cast<const FrameHeader*>(frame);
    // The size test comes first: it keeps the id and description from being read out of a block
    // that is too short, and it keeps the unsigned subtraction from wrapping around to a huge
    // number.
    if (size < FRAME_HEADER_SIZE || header->id != ID_FRAME ||
        GetPlaneBytes(header->info.FourCC, header->info.Width, header->info.Height) >
            size - FRAME_HEADER_SIZE) {
        m_pBufferAllocator->UnlockBuffer(mid);
        return MFX_ERR_INVALID_HANDLE;
    }
    const mfxU32 w = header->info.Width;
    const mfxU32 h = header->info.Height;
    mfxU8* p = frame + FRAME_HEADER_SIZE;
    switch (header->info.FourCC) {
    case MFX_FOURCC_NV12:
        pData->Y = p;
        // Interleaved chroma follows the luma at once, with V one byte after U. For 1920x1088, U
        // starts at offset 2088960 from the first plane byte.
        pData->U = p + w * h;
        pData->V = pData->U + 1;
        pData->Pitch = static_cast<mfxU16>(w);
        break;
    case MFX_FOURCC_YV12:
        pData->Y = p;
        // V comes before U in this format. At 16x16, V starts at 256 and U at 256 + 8 * 8 = 320.
        pData->V = p + w * h;
        pData->U = pData->V + (w / 2) * (h / 2);
        pData->Pitch = static_cast<mfxU16>(w);
        break;
    case MFX_FOURCC_P010:
        pData->Y = p;
        // Samples take two bytes, so offsets and pitch double and V lies two bytes after U.
        pData->U = p + 2 * w * h;
        pData->V = pData->U + 2;
        pData->Pitch = static_cast<mfxU16>(2 * w);
        break;
    case MFX_FOURCC_YUY2:
        pData->Y = p;
        pData->U = p + 1;
        pData->V = p + 3;
        pData->Pitch = static_cast<mfxU16>(2 * w);
        break;
    case MFX_FOURCC_RGB3:
        // Blue is the lowest address in both RGB layouts; code that wants the start of the pixels
        // takes the smallest colour pointer.
        pData->B = p;
        pData->G = p + 1;
        pData->R = p + 2;
        pData->Pitch = static_cast<mfxU16>(3 * w);
        break;
    case MFX_FOURCC_RGB4:
        pData->B = p;
        pData->G = p + 1;
        pData->R = p + 2;
        pData->A = p + 3;
        pData->Pitch = static_cast<mfxU16>(4 * w);
        break;
    default: return MFX_ERR_UNSUPPORTED;
    }
    return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::UnlockFrame(mfxMemId mid, mfxFrameData* pData)
{
    if (!m_pBufferAllocator) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    const mfxStatus sts = m_pBufferAllocator->UnlockBuffer(mid);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    // The pointers are cleared only after the block was really unlocked, so a failed call leaves
    // the record usable. R, G and B share storage with Y, U and V in the SDK's record and are
    // cleared with them. A null record is accepted.
    if (pData) {
        pData->Pitch = 0;
        pData->Y = nullptr;
        pData->U = nullptr;
        pData->V = nullptr;
    }
    return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::GetFrameHandle(mfxMemId, mfxHDL*)
{
    // These frames have no device handle; their memory is reached through LockFrame.
    return MFX_ERR_UNSUPPORTED;
}

mfxStatus SysMemFrameAllocator::CheckRequestType(mfxFrameAllocRequest* pRequest)
{
    if (!pRequest) {
        return MFX_ERR_NULL_PTR;
    }
    // A request needs at least one of these bits and the system memory bit as well. Only a request
    // that fails the second test is traced.
    if (!(pRequest->Type & 0x0F00)) {
        return MFX_ERR_UNSUPPORTED;
    }
    if (pRequest->Type & MFX_MEMTYPE_SYSTEM_MEMORY) {
        return MFX_ERR_NONE;
    }
    TracePrintf("\nSysMemFrameAllocator.CheckRequestType: Failed to allocate memory type 0x%04X",
                pRequest->Type);
    return MFX_ERR_UNSUPPORTED;
}

// Makes up to the suggested number of frames and accepts fewer as long as the minimum is met. With
// 10 suggested and 4 required, a failure on the seventh still succeeds with 6; a failure on the
// fourth leaves 3, which are freed again, and the call fails.
mfxStatus SysMemFrameAllocator::AllocResponse(mfxFrameAllocRequest* pRequest,
                                              mfxFrameAllocResponse* pResponse)
{
    if (!m_pBufferAllocator) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (pRequest->Info.Width == 0) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    const mfxU32 planeBytes =
        GetPlaneBytes(pRequest->Info.FourCC, pRequest->Info.Width, pRequest->Info.Height);
    if (planeBytes == 0) {
        return MFX_ERR_UNSUPPORTED;
    }
    // The trailing parentheses set all entries to null, and FreeResponse skips null entries.
    mfxMemId* mids = new (std::nothrow) mfxMemId[pRequest->NumFrameSuggested]();
    if (!mids) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    mfxU16 made = 0;
    for (; made < pRequest->NumFrameSuggested; ++made) {
        mfxMemId mid = nullptr;
        if (m_pBufferAllocator->AllocBuffer(planeBytes + FRAME_HEADER_SIZE, pRequest->Type, &mid) !=
            MFX_ERR_NONE) {
            break;
        }
        mfxU8* frame = nullptr;
        // The block is not in the array yet, so the clean-up below would miss it; it is freed on
        // the spot.
        if (m_pBufferAllocator->LockBuffer(mid, &frame) != MFX_ERR_NONE) {
            m_pBufferAllocator->FreeBuffer(mid);
            break;
        }
        FrameHeader* header = reinterpret_cast<FrameHeader*>(frame);
        header->id = ID_FRAME;
        // From here on the block describes itself: LockFrame takes format and size from this copy,
        // not from the request.
        header->info = pRequest->Info;
        m_pBufferAllocator->UnlockBuffer(mid);
        mids[made] = mid;
    }
    if (made < pRequest->NumFrameMin) {
        for (mfxU16 i = 0; i < made; ++i) {
            m_pBufferAllocator->FreeBuffer(mids[i]);
        }
        delete[] mids;
        return MFX_ERR_MEMORY_ALLOC;
    }
    // The array now belongs to the response, and FreeResponse deletes it.
    pResponse->mids = mids;
    pResponse->NumFrameActual = made;
    return MFX_ERR_NONE;
}

mfxStatus SysMemFrameAllocator::FreeResponse(mfxFrameAllocResponse* pResponse)
{
    if (!pResponse) {
        return MFX_ERR_NULL_PTR;
    }
    if (!m_pBufferAllocator) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (pResponse->mids) {
        for (mfxU16 i = 0; i < pResponse->NumFrameActual; ++i) {
            if (pResponse->mids[i]) {
                const mfxStatus sts = m_pBufferAllocator->FreeBuffer(pResponse->mids[i]);
                if (sts != MFX_ERR_NONE) {
                    // Stops with the array still in place. Entries freed so far are null, so a
                    // second call carries on with the rest and frees nothing twice.
                    return sts;
                }
                pResponse->mids[i] = nullptr;
            }
        }
    }
    delete[] pResponse->mids;
    pResponse->mids = nullptr;
    return MFX_ERR_NONE;
}

mfxStatus CopySurface(mfxFrameSurface1* dst, const mfxFrameSurface1* src)
{
    if (!dst || !src) {
        return MFX_ERR_NULL_PTR;
    }
    // The reserved words, Info and Data up to Locked.
    constexpr size_t HEAD = offsetof(mfxFrameSurface1, Data) + offsetof(mfxFrameData, Locked);
    // The copied head ends just before the lock count, so the destination keeps its own count and
    // pitch.
    static_assert(HEAD == 132);
    const mfxFrameData& s = src->Data;
    const mfxFrameInfo& info = src->Info;
    const mfxFrameData saved = dst->Data;
    std::memcpy(dst, src, HEAD);
    // The planes stay where the destination has them.
    mfxFrameData& d = dst->Data;
    d.Y = saved.Y;
    d.U = saved.U;
    d.V = saved.V;
    d.A = saved.A;
    // Whole rows are copied, padding included, and one pitch steps through both sides. The
    // destination must therefore be laid out with the source's pitch.
    auto copyPlane = [](mfxU8* to, const mfxU8* from, size_t pitch, size_t rows) {
        for (size_t row = 0; row < rows; ++row) {
            std::memcpy(to + row * pitch, from + row * pitch, pitch);
        }
    };
    const size_t pitch = s.Pitch;
    switch (info.FourCC) {
    case MFX_FOURCC_NV12:
    case MFX_FOURCC_P010:
        copyPlane(d.Y, s.Y, pitch, info.Height);
        copyPlane(d.UV, s.UV, pitch, info.Height / 2);
        return MFX_ERR_NONE;
    case MFX_FOURCC_YV12:
        copyPlane(d.Y, s.Y, pitch, info.Height);
        // Each chroma plane has half the luma's pitch and half its rows.
        copyPlane(d.U, s.U, pitch / 2, info.Height / 2);
        copyPlane(d.V, s.V, pitch / 2, info.Height / 2);
        return MFX_ERR_NONE;
    case MFX_FOURCC_YUY2:
    case MFX_FOURCC_RGB3:
    case MFX_FOURCC_RGB4: {
        // A packed picture starts at its lowest colour pointer, which may be blue or red.
        const mfxU8* from = info.FourCC == MFX_FOURCC_YUY2 ? s.Y : (s.B < s.R ? s.B : s.R);
        mfxU8* to = info.FourCC == MFX_FOURCC_YUY2 ? d.Y : (d.B < d.R ? d.B : d.R);
        copyPlane(to, from, pitch, info.Height);
        return MFX_ERR_NONE;
    }
    default: return MFX_ERR_UNSUPPORTED;
    }
}
