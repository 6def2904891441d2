// The chain's intermediate frames: allocated through the kept allocator, mapped for their whole life, and
// handed out when the SDK has let them go.
#include <new>

#include "engine/params/media_utils.h"
#include "engine/params/surface_lock.h"
#include "engine/preprocess/multi_vpp.h"

namespace {

constexpr int FREE_SURFACE_PASSES = 25000;  // of 10 ms: 250 s

// Null when the parameters carry no opaque-allocation buffer; ShareOpaqueSet turns that into an
// error.
mfxExtOpaqueSurfaceAlloc* FindOpaque(mfxVideoParam& par)
{
    return reinterpret_cast<mfxExtOpaqueSurfaceAlloc*>(
        FindOpaqueAllocationBuffer(par.ExtParam, par.NumExtParam));
}

// The frames between the plug-in and a stage take the stage's memory type (internal to the chain) and add the
// stage's own needs to the plug-in's.
void JoinRequest(mfxFrameAllocRequest& plugin, mfxU16 stageType, const mfxFrameAllocRequest& stageNeeds)
{
    // The stage's type replaces the plug-in's own, with the external flag cleared before the
    // internal one is set, so that the two never stand together.
    plugin.Type = static_cast<mfxU16>((stageType & ~MFX_MEMTYPE_EXTERNAL_FRAME) | MFX_MEMTYPE_INTERNAL_FRAME);
    // The counts are added because both sides can hold frames at the same time: 1 for the plug-in
    // and 3 for the stage make 4.
    plugin.NumFrameMin = static_cast<mfxU16>(plugin.NumFrameMin + stageNeeds.NumFrameMin);
    plugin.NumFrameSuggested = static_cast<mfxU16>(plugin.NumFrameSuggested + stageNeeds.NumFrameSuggested);
}

}  // namespace

// Obtains the new frames before it lets the old ones go, so a failed allocation leaves the
// previous set and its response usable.
mfxStatus MFXVideoVPPPlugin::AllocateSet(const mfxFrameAllocRequest& request, bool opaque,
                                         mfxFrameAllocResponse& kept, SurfaceSet& set)
{
    mfxFrameAllocResponse response{};
    if (opaque) {
        // Opaque frames get their memory from the SDK, so nothing is allocated. Only the count is
        // filled in, and mids stays null, which later tells the release code that there is nothing
        // to unmap or free.
        response.NumFrameActual = request.NumFrameSuggested;
    } else {
        if (!m_Allocator.Alloc) {
            return MFX_ERR_MEMORY_ALLOC;
        }
        mfxFrameAllocRequest copy = request;
        const mfxStatus sts = m_Allocator.Alloc(m_Allocator.pthis, &copy, &response);
        // Only negative values are errors; a warning still comes with usable frames.
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
    }
    // The surfaces go first: unmapping them needs the memory ids in kept, which FreeResponse
    // clears.
    FreeSurfaceSet(set, kept);
    FreeResponse(kept);
    kept = response;
    return BuildSurfaceSet(set, request, kept, opaque);
}

// With opaque memory the stage and the plug-in share the set through their opaque-allocation buffers.
mfxStatus MFXVideoVPPPlugin::ShareOpaqueSet(mfxVideoParam& stage, bool stageOutput, const SurfaceSet& set,
                                            mfxU16 type)
{
    mfxExtOpaqueSurfaceAlloc* stageOpaque = FindOpaque(stage);
    mfxExtOpaqueSurfaceAlloc* pluginOpaque = FindOpaque(m_PluginParams);
    if (!stageOpaque || !pluginOpaque) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    auto& side = stageOutput ? stageOpaque->Out : stageOpaque->In;
    // The buffers point at the set's own array, so they have to be filled again whenever the set
    // is rebuilt.
    side.Surfaces = set.pSurfaces;
    side.NumSurface = set.nCount;
    side.Type = type;
    (stageOutput ? pluginOpaque->In : pluginOpaque->Out) = side;
    return MFX_ERR_NONE;
}

// Asks the plug-in for its needs on both sides, then joins each side with the neighbouring stage
// and allocates the set between them. An error on the second side leaves the first set allocated.
mfxStatus MFXVideoVPPPlugin::AllocateIntermediateFrames()
{
    if (!m_pPlugin) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    mfxFrameAllocRequest pluginIn{}, pluginOut{};
    mfxStatus sts = m_pPlugin->QueryIOSurf(&m_PluginParams, &pluginIn, &pluginOut);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    const bool opaqueIn = m_PluginParams.IOPattern & MFX_IOPATTERN_IN_OPAQUE_MEMORY;
    const bool opaqueOut = m_PluginParams.IOPattern & MFX_IOPATTERN_OUT_OPAQUE_MEMORY;

    // Stage and parameters must come together; with neither, the plug-in reads the chain's input
    // directly and needs no frames on this side.
    if (m_pFirstVpp || m_bHasFirstParams) {
        if (!m_pFirstVpp || !m_bHasFirstParams) {
            return MFX_ERR_UNSUPPORTED;
        }
        mfxFrameAllocRequest stage[2] = {};
        sts = m_pFirstVpp->QueryIOSurf(&m_FirstParams, stage);
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
        // Element 1 of a stage's request describes its output, which is what the plug-in reads.
        JoinRequest(pluginIn, stage[1].Type, stage[1]);
        sts = AllocateSet(pluginIn, opaqueIn, m_FirstResponse, m_FirstSurfaces);
        if (sts == MFX_ERR_NONE && opaqueIn) {
            sts = ShareOpaqueSet(m_FirstParams, true, m_FirstSurfaces, pluginIn.Type);
        }
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
    }

    // Without a second stage the plug-in writes straight to the chain's output, so no second set
    // is made.
    if (!m_bHasSecondParams) {
        return m_pSecondVpp ? MFX_ERR_UNSUPPORTED : sts;
    }
    // A clone session does not get these from the session it was cloned from, and the query below
    // runs on the stage's session, so they are set first.
    if (m_CloneSession) {
        sts = MFXVideoCORE_SetFrameAllocator(m_CloneSession, &m_Allocator);
        if (sts == MFX_ERR_NONE && m_hDevice) {
            sts = MFXVideoCORE_SetHandle(m_CloneSession, MFX_HANDLE_D3D9_DEVICE_MANAGER, m_hDevice);
        }
        if (sts != MFX_ERR_NONE) {
            return sts;
        }
    }
    if (!m_pSecondVpp) {
        return MFX_ERR_UNSUPPORTED;
    }
    mfxFrameAllocRequest stage[2] = {};
    sts = m_pSecondVpp->QueryIOSurf(&m_SecondParams, stage);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    JoinRequest(pluginOut, stage[1].Type, stage[0]);
    // Opaque plug-in output behind a first stage is accepted only if that stage's input is opaque
    // as well.
    if (opaqueOut && m_bHasFirstParams && !(m_FirstParams.IOPattern & MFX_IOPATTERN_IN_OPAQUE_MEMORY)) {
        return MFX_ERR_UNSUPPORTED;
    }
    sts = AllocateSet(pluginOut, opaqueOut, m_SecondResponse, m_SecondSurfaces);
    if (sts == MFX_ERR_NONE && opaqueOut) {
        sts = ShareOpaqueSet(m_SecondParams, false, m_SecondSurfaces, pluginOut.Type);
    }
    return sts;
}

mfxStatus MFXVideoVPPPlugin::BuildSurfaceSet(SurfaceSet& set, const mfxFrameAllocRequest& request,
                                             const mfxFrameAllocResponse& response, bool opaque)
{
    FreeSurfaceSet(set, response);
    const mfxU16 count = response.NumFrameActual;
    // The array starts out zeroed and its count is set before the loop, so a set that fails
    // halfway can still be freed: if surface 3 of 5 fails, slots 0 to 2 are deleted and the null
    // ones are skipped.
    set.pSurfaces = new (std::nothrow) mfxFrameSurface1*[count]();
    if (!set.pSurfaces) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    set.nCount = count;
    for (mfxU16 i = 0; i < count; ++i) {
        mfxFrameSurface1* surface = new (std::nothrow) mfxFrameSurface1{};
        if (!surface) {
            return MFX_ERR_MEMORY_ALLOC;
        }
        surface->Info = request.Info;
        set.pSurfaces[i] = surface;
        // An opaque surface keeps null pointers and no memory id.
        if (opaque || !response.mids) {
            continue;
        }
        // The frames stay mapped for their whole life: the plug-in and the SDK stage behind it then both
        // reach them through their pointers, whatever allocator the session has.
        surface->Data.MemId = response.mids[i];
        if (m_Allocator.Lock &&
            m_Allocator.Lock(m_Allocator.pthis, surface->Data.MemId, &surface->Data) == MFX_ERR_NONE) {
            // Clearing the id marks the surface as mapped for good: LockFrameSurface accepts a
            // mapped surface only without an id, and UnlockFrameSurface then leaves the mapping
            // alone. If mapping fails, the id stays and users must lock the surface themselves.
            surface->Data.MemId = nullptr;
        }
    }
    return MFX_ERR_NONE;
}

void MFXVideoVPPPlugin::FreeSurfaceSet(SurfaceSet& set, const mfxFrameAllocResponse& response)
{
    for (mfxU16 i = 0; i < set.nCount; ++i) {
        mfxFrameSurface1* surface = set.pSurfaces[i];
        // Pointers without a memory id are the mark that BuildSurfaceSet leaves on a frame it
        // mapped; the id itself is taken from the response at the same index.
        if (surface && surface->Data.Y && !surface->Data.MemId && response.mids &&
            i < response.NumFrameActual && m_Allocator.Unlock) {
            m_Allocator.Unlock(m_Allocator.pthis, response.mids[i], &surface->Data);
        }
        delete surface;
    }
    delete[] set.pSurfaces;
    // Leaves the set empty, so freeing it again does nothing.
    set.pSurfaces = nullptr;
    set.nCount = 0;
}

void MFXVideoVPPPlugin::FreeResponse(mfxFrameAllocResponse& response)
{
    if (response.mids && m_Allocator.Free) {
        m_Allocator.Free(m_Allocator.pthis, &response);
    }
    // Cleared so that the same frames cannot be given back twice.
    response = {};
}

// Returns the first surface whose lock count is zero, scanning from the start on each pass. It
// does not reserve the surface: a second call returns the same one unless its lock count has been
// raised in between.
mfxFrameSurface1* MFXVideoVPPPlugin::WaitForFreeSurface(const SurfaceSet& set)
{
    for (int pass = 0; pass < FREE_SURFACE_PASSES; ++pass) {
        for (mfxU16 i = 0; i < set.nCount; ++i) {
            if (SurfaceLockCount(*set.pSurfaces[i]) == 0) {
                return set.pSurfaces[i];
            }
        }
        // An empty set can never yield a frame, so it returns at once instead of sleeping through
        // every pass.
        if (set.nCount == 0) {
            return nullptr;
        }
        Sleep(10);
    }
    return nullptr;
}
