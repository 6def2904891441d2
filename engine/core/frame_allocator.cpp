#include "engine/core/frame_allocator.h"

#include <new>

namespace {

constexpr mfxU16 MEMTYPE_FROM_MASK = 0x0F00;
constexpr mfxU16 MEMTYPE_SHARED = MFX_MEMTYPE_FROM_DECODE | MFX_MEMTYPE_EXTERNAL_FRAME;

bool SameResponse(const mfxFrameAllocResponse& a, const mfxFrameAllocResponse& b)
{
    return a.mids && b.mids && a.mids[0] == b.mids[0] && a.NumFrameActual == b.NumFrameActual;
}

}  // namespace

MFXFrameAllocator::MFXFrameAllocator() : mfxFrameAllocator{}
{
    pthis = this;
    Alloc = Alloc_;
    Lock = Lock_;
    Unlock = Unlock_;
    GetHDL = GetHDL_;
    Free = Free_;
}

mfxStatus MFX_CDECL MFXFrameAllocator::Alloc_(mfxHDL pthis, mfxFrameAllocRequest* request,
                                              mfxFrameAllocResponse* response)
{
    return pthis ? static_cast<MFXFrameAllocator*>(pthis)->AllocFrames(request, response)
                 : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL MFXFrameAllocator::Lock_(mfxHDL pthis, mfxMemId mid, mfxFrameData* ptr)
{
    return pthis ? static_cast<MFXFrameAllocator*>(pthis)->LockFrame(mid, ptr) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL MFXFrameAllocator::Unlock_(mfxHDL pthis, mfxMemId mid, mfxFrameData* ptr)
{
    return pthis ? static_cast<MFXFrameAllocator*>(pthis)->UnlockFrame(mid, ptr) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL MFXFrameAllocator::GetHDL_(mfxHDL pthis, mfxMemId mid, mfxHDL* handle)
{
    return pthis ? static_cast<MFXFrameAllocator*>(pthis)->GetFrameHandle(mid, handle) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL MFXFrameAllocator::Free_(mfxHDL pthis, mfxFrameAllocResponse* response)
{
    return pthis ? static_cast<MFXFrameAllocator*>(pthis)->FreeFrames(response) : MFX_ERR_MEMORY_ALLOC;
}

BaseFrameAllocator::~BaseFrameAllocator() = default;

mfxStatus BaseFrameAllocator::CheckRequestType(mfxFrameAllocRequest* pRequest)
{
    if (!pRequest) {
        return MFX_ERR_NULL_PTR;
    }
    return (pRequest->Type & MEMTYPE_FROM_MASK) ? MFX_ERR_NONE : MFX_ERR_UNSUPPORTED;
}

mfxStatus BaseFrameAllocator::AllocFrames(mfxFrameAllocRequest* pRequest, mfxFrameAllocResponse* pResponse)
{
    if (!pRequest || !pResponse || pRequest->NumFrameSuggested == 0) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    if (CheckRequestType(pRequest) != MFX_ERR_NONE) {
        return MFX_ERR_UNSUPPORTED;
    }
    try {
        if ((pRequest->Type & MEMTYPE_SHARED) == MEMTYPE_SHARED) {
            for (SharedResponse& shared : m_SharedResponses) {
                if (shared.cropW == pRequest->Info.CropW && shared.cropH == pRequest->Info.CropH) {
                    if (shared.response.NumFrameActual < pRequest->NumFrameMin) {
                        return MFX_ERR_MEMORY_ALLOC;
                    }
                    ++shared.refCount;
                    *pResponse = shared.response;
                    return MFX_ERR_NONE;
                }
            }
            const mfxStatus sts = AllocResponse(pRequest, pResponse);
            if (sts == MFX_ERR_NONE) {
                m_SharedResponses.push_back({*pResponse, pRequest->Info.CropW, pRequest->Info.CropH,
                                             static_cast<mfxU16>(pRequest->Type & MEMTYPE_FROM_MASK), 1});
            }
            return sts;
        }
        m_Responses.emplace_back();
        const mfxStatus sts = AllocResponse(pRequest, pResponse);
        if (sts == MFX_ERR_NONE) {
            m_Responses.back() = *pResponse;
        } else {
            m_Responses.pop_back();
        }
        return sts;
    } catch (const std::bad_alloc&) {
        FreeResponse(pResponse);
        return MFX_ERR_MEMORY_ALLOC;
    }
}

mfxStatus BaseFrameAllocator::FreeFrames(mfxFrameAllocResponse* pResponse)
{
    if (!pResponse) {
        return MFX_ERR_INVALID_HANDLE;
    }
    for (auto it = m_SharedResponses.begin(); it != m_SharedResponses.end(); ++it) {
        if (SameResponse(it->response, *pResponse)) {
            if (--it->refCount > 0) {
                return MFX_ERR_NONE;
            }
            const mfxStatus sts = FreeResponse(&it->response);
            m_SharedResponses.erase(it);
            return sts;
        }
    }
    for (auto it = m_Responses.begin(); it != m_Responses.end(); ++it) {
        if (SameResponse(*it, *pResponse)) {
            const mfxStatus sts = FreeResponse(&*it);
            m_Responses.erase(it);
            return sts;
        }
    }
    return MFX_ERR_INVALID_HANDLE;
}

void BaseFrameAllocator::CloseResponses()
{
    for (SharedResponse& shared : m_SharedResponses) {
        FreeResponse(&shared.response);
    }
    m_SharedResponses.clear();
    for (mfxFrameAllocResponse& response : m_Responses) {
        FreeResponse(&response);
    }
}

mfxStatus BaseFrameAllocator::Close()
{
    CloseResponses();
    return MFX_ERR_NONE;
}
