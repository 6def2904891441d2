#include "engine/core/buffer_allocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct BufferHeader {
    mfxU32 id;
    mfxU32 nbytes;
    mfxU16 type;
    mfxU8 reserved[22];
};
static_assert(sizeof(BufferHeader) == SysMemBufferAllocator::HEADER_SIZE);

BufferHeader* ValidHeader(mfxMemId mid)
{
    BufferHeader* header = static_cast<BufferHeader*>(mid);
    return header && header->id == SysMemBufferAllocator::ID_BUFFER ? header : nullptr;
}

}  // namespace

MFXBufferAllocator::MFXBufferAllocator() : mfxBufferAllocator{}
{
    pthis = this;
    Alloc = Alloc_;
    Lock = Lock_;
    Unlock = Unlock_;
    Free = Free_;
}

mfxStatus MFX_CDECL MFXBufferAllocator::Alloc_(mfxHDL pthis, mfxU32 nbytes, mfxU16 type, mfxMemId* mid)
{
    return pthis ? static_cast<MFXBufferAllocator*>(pthis)->AllocBuffer(nbytes, type, mid)
                 : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL MFXBufferAllocator::Lock_(mfxHDL pthis, mfxMemId mid, mfxU8** ptr)
{
    return pthis ? static_cast<MFXBufferAllocator*>(pthis)->LockBuffer(mid, ptr) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL MFXBufferAllocator::Unlock_(mfxHDL pthis, mfxMemId mid)
{
    return pthis ? static_cast<MFXBufferAllocator*>(pthis)->UnlockBuffer(mid) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL MFXBufferAllocator::Free_(mfxHDL pthis, mfxMemId mid)
{
    return pthis ? static_cast<MFXBufferAllocator*>(pthis)->FreeBuffer(mid) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus SysMemBufferAllocator::AllocBuffer(mfxU32 nbytes, mfxU16 type, mfxMemId* pMid)
{
    if (!pMid) {
        return MFX_ERR_NULL_PTR;
    }
    if (!(type & MFX_MEMTYPE_SYSTEM_MEMORY)) {
        return MFX_ERR_UNSUPPORTED;
    }
    if (nbytes > UINT32_MAX - HEADER_SIZE) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    BufferHeader* header = static_cast<BufferHeader*>(std::calloc(1, size_t{nbytes} + HEADER_SIZE));
    if (!header) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    header->id = ID_BUFFER;
    header->nbytes = nbytes;
    header->type = type;
    *pMid = header;
    return MFX_ERR_NONE;
}

mfxStatus SysMemBufferAllocator::LockBuffer(mfxMemId mid, mfxU8** ppData)
{
    if (!ppData) {
        return MFX_ERR_NULL_PTR;
    }
    BufferHeader* header = ValidHeader(mid);
    if (!header) {
        return MFX_ERR_INVALID_HANDLE;
    }
    *ppData = reinterpret_cast<mfxU8*>(header) + HEADER_SIZE;
    return MFX_ERR_NONE;
}

mfxStatus SysMemBufferAllocator::UnlockBuffer(mfxMemId mid)
{
    return ValidHeader(mid) ? MFX_ERR_NONE : MFX_ERR_INVALID_HANDLE;
}

mfxU32 SysMemBufferAllocator::GetBufferSize(mfxMemId mid) const
{
    const BufferHeader* header = ValidHeader(mid);
    return header ? header->nbytes : 0;
}

mfxStatus SysMemBufferAllocator::FreeBuffer(mfxMemId mid)
{
    BufferHeader* header = ValidHeader(mid);
    if (!header) {
        return MFX_ERR_INVALID_HANDLE;
    }
    header->id = 0;  // a stale id is refused rather than read as a buffer
    std::free(header);
    return MFX_ERR_NONE;
}
