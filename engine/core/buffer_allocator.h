// Buffers in system memory for the SDK and the system's own plug-ins, behind the SDK's mfxBufferAllocator
// record. Each buffer is one zero-filled heap block whose 32-byte header marks it as ours; the memory id is
// the block's address. No lock: locking only reads the header.
#pragma once

#include <mfxvideo.h>

class MFXBufferAllocator : public mfxBufferAllocator {
public:
    MFXBufferAllocator();
    virtual ~MFXBufferAllocator() = default;
    virtual mfxStatus AllocBuffer(mfxU32 nbytes, mfxU16 type, mfxMemId* pMid) = 0;
    virtual mfxStatus LockBuffer(mfxMemId mid, mfxU8** ppData) = 0;
    virtual mfxStatus UnlockBuffer(mfxMemId mid) = 0;
    virtual mfxStatus FreeBuffer(mfxMemId mid) = 0;
    // The data bytes that a locked buffer holds, so that a reader stays inside it.
    virtual mfxU32 GetBufferSize(mfxMemId mid) const = 0;

private:
    static mfxStatus MFX_CDECL Alloc_(mfxHDL pthis, mfxU32 nbytes, mfxU16 type, mfxMemId* mid);
    static mfxStatus MFX_CDECL Lock_(mfxHDL pthis, mfxMemId mid, mfxU8** ptr);
    static mfxStatus MFX_CDECL Unlock_(mfxHDL pthis, mfxMemId mid);
    static mfxStatus MFX_CDECL Free_(mfxHDL pthis, mfxMemId mid);
};

class SysMemBufferAllocator : public MFXBufferAllocator {
public:
    static constexpr mfxU32 HEADER_SIZE = 32;
    static constexpr mfxU32 ID_BUFFER = 0x46465542;  // "BUFF"

    mfxStatus AllocBuffer(mfxU32 nbytes, mfxU16 type, mfxMemId* pMid) override;
    mfxStatus LockBuffer(mfxMemId mid, mfxU8** ppData) override;
    mfxStatus UnlockBuffer(mfxMemId mid) override;
    mfxStatus FreeBuffer(mfxMemId mid) override;
    mfxU32 GetBufferSize(mfxMemId mid) const override;  // 0 for a block that is not ours
};
