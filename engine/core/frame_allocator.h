// Frame memory for the SDK behind its mfxFrameAllocator record, and the base that keeps allocation
// responses (shared between requests of one picture size when the SDK asks for shared external frames).
// No lock: the core allocates and frees under its own lock; Lock and Unlock only compute pointers.
#pragma once

#include <mfxvideo.h>

#include <list>

// Initialisation parameters of an allocator; each allocator knows its own kind.
struct mfxAllocatorParams {
    virtual ~mfxAllocatorParams() = default;
};

class MFXFrameAllocator : public mfxFrameAllocator {
public:
    MFXFrameAllocator();
    virtual ~MFXFrameAllocator() = default;
    virtual mfxStatus Init(mfxAllocatorParams* pParams) = 0;
    virtual mfxStatus Close() = 0;
    virtual mfxStatus AllocFrames(mfxFrameAllocRequest* pRequest, mfxFrameAllocResponse* pResponse) = 0;
    virtual mfxStatus LockFrame(mfxMemId mid, mfxFrameData* pData) = 0;
    virtual mfxStatus UnlockFrame(mfxMemId mid, mfxFrameData* pData) = 0;
    virtual mfxStatus GetFrameHandle(mfxMemId mid, mfxHDL* pHandle) = 0;
    virtual mfxStatus FreeFrames(mfxFrameAllocResponse* pResponse) = 0;

    // The record handed to the SDK.
    mfxFrameAllocator* GetRecord() { return this; }

private:
    static mfxStatus MFX_CDECL Alloc_(mfxHDL pthis, mfxFrameAllocRequest* request,
                                      mfxFrameAllocResponse* response);
    static mfxStatus MFX_CDECL Lock_(mfxHDL pthis, mfxMemId mid, mfxFrameData* ptr);
    static mfxStatus MFX_CDECL Unlock_(mfxHDL pthis, mfxMemId mid, mfxFrameData* ptr);
    static mfxStatus MFX_CDECL GetHDL_(mfxHDL pthis, mfxMemId mid, mfxHDL* handle);
    static mfxStatus MFX_CDECL Free_(mfxHDL pthis, mfxFrameAllocResponse* response);
};

struct IDirect3DDeviceManager9;

// A frame allocator on Direct3D surfaces, as an upstream filter may offer one: the session gets its device
// manager (virtual slot 11), and a hardware session then takes its frames in video memory.
class D3DFrameAllocator : public MFXFrameAllocator {
public:
    virtual IDirect3DDeviceManager9* GetDeviceManager() = 0;
};

class BaseFrameAllocator : public MFXFrameAllocator {
public:
    ~BaseFrameAllocator() override;
    mfxStatus Close() override;
    mfxStatus AllocFrames(mfxFrameAllocRequest* pRequest, mfxFrameAllocResponse* pResponse) override;
    mfxStatus FreeFrames(mfxFrameAllocResponse* pResponse) override;

    virtual mfxStatus CheckRequestType(mfxFrameAllocRequest* pRequest);
    virtual mfxStatus FreeResponse(mfxFrameAllocResponse* pResponse) = 0;
    virtual mfxStatus AllocResponse(mfxFrameAllocRequest* pRequest, mfxFrameAllocResponse* pResponse) = 0;

protected:
    struct SharedResponse {
        mfxFrameAllocResponse response;
        mfxU16 cropW;
        mfxU16 cropH;
        mfxU16 type;  // the request's FROM bits
        mfxU32 refCount;
    };
    void CloseResponses();

    std::list<mfxFrameAllocResponse> m_Responses;
    std::list<SharedResponse> m_SharedResponses;
};
