// The encoder core's pre-processing stage behind one interface. The plain form forwards every call to the
// SDK's video pre-processing on the core's session; MFXVideoVPPPlugin puts a user plug-in between two
// optional SDK stages (first stage, plug-in, second stage) with intermediate frames of its own. Called on the
// thread that submits frames; no lock.
#pragma once

#include <windows.h>

#include <mfxvideo.h>

#include "engine/preprocess/vpp_plugin.h"

// One SDK pre-processing stage on a session; closed with the object.
class VppStage {
public:
    // The session is borrowed: the destructor ends only the pre-processing in it, so the session
    // must outlive the stage.
    explicit VppStage(mfxSession session) : m_Session(session) {}
    ~VppStage() { MFXVideoVPP_Close(m_Session); }
    // A copy would close the same session's pre-processing a second time, under the stage still
    // using it.
    VppStage(const VppStage&) = delete;
    VppStage& operator=(const VppStage&) = delete;

    mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest request[2])
    {
        return MFXVideoVPP_QueryIOSurf(m_Session, par, request);
    }
    mfxStatus Init(mfxVideoParam* par) { return MFXVideoVPP_Init(m_Session, par); }
    mfxStatus RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxExtVppAuxData* aux,
                               mfxSyncPoint* syncp)
    {
        return MFXVideoVPP_RunFrameVPPAsync(m_Session, in, out, aux, syncp);
    }

private:
    mfxSession m_Session;
};

// The plain form and the base of the chain. Its calls are virtual so that the core can hold either
// form through one pointer; the unnamed-stage parameters first, second and more are there for the
// chain's sake.
class MFXVideoMultiVPP {
public:
    explicit MFXVideoMultiVPP(mfxSession session) : m_Session(session) {}
    virtual ~MFXVideoMultiVPP();
    MFXVideoMultiVPP(const MFXVideoMultiVPP&) = delete;
    MFXVideoMultiVPP& operator=(const MFXVideoMultiVPP&) = delete;

    virtual mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest request[2], mfxVideoParam* first,
                                  mfxVideoParam* second);
    virtual mfxStatus Init(mfxVideoParam* par, mfxVideoParam* first, mfxVideoParam* second);
    virtual mfxStatus Reset(mfxVideoParam* par, mfxVideoParam* first, mfxVideoParam* second);
    // Submission is asynchronous: the output may be read only after its sync point has been waited
    // on.
    virtual mfxStatus RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxExtVppAuxData* aux,
                                       mfxSyncPoint* syncp);
    virtual mfxStatus SyncOperation(mfxSyncPoint syncp, mfxU32 wait);
    virtual mfxStatus Close();
    virtual mfxStatus Query(mfxVideoParam* in, mfxVideoParam* out, mfxVideoParam* more);
    virtual mfxStatus GetVideoParam(mfxVideoParam* par, mfxVideoParam* more);
    virtual mfxStatus GetVPPStat(mfxVPPStat* stat, mfxVideoParam* more);

    // Whether this is the plug-in chain (the core swaps one form for the other).
    virtual bool IsPluginChain() const { return false; }
    mfxSession GetSession() const { return m_Session; }

protected:
    mfxSession m_Session;
};

// A frame goes from the first stage into m_FirstSurfaces, through the plug-in into
// m_SecondSurfaces, and from there into the second stage. Where a stage is absent, its set stays
// empty.
class MFXVideoVPPPlugin : public MFXVideoMultiVPP {
public:
    explicit MFXVideoVPPPlugin(mfxSession session) : MFXVideoMultiVPP(session) {}
    ~MFXVideoVPPPlugin() override;

    mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest request[2], mfxVideoParam* first,
                          mfxVideoParam* second) override;
    mfxStatus Init(mfxVideoParam* par, mfxVideoParam* first, mfxVideoParam* second) override;
    mfxStatus Reset(mfxVideoParam* par, mfxVideoParam* first, mfxVideoParam* second) override;
    mfxStatus RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxExtVppAuxData* aux,
                               mfxSyncPoint* syncp) override;
    mfxStatus Close() override;
    mfxStatus Query(mfxVideoParam* in, mfxVideoParam* out, mfxVideoParam* more) override;
    mfxStatus GetVideoParam(mfxVideoParam* par, mfxVideoParam* more) override;
    mfxStatus GetVPPStat(mfxVPPStat* stat, mfxVideoParam* more) override;
    bool IsPluginChain() const override { return true; }

    virtual mfxStatus SetPlugin(preprocess::PluginFactory factory);
    virtual mfxStatus LoadPluginDll(const wchar_t* fileName);
    virtual mfxStatus SetAuxParams(void* pParams, int size);
    virtual mfxStatus SetFrameAllocator(mfxFrameAllocator* pAllocator);
    virtual mfxStatus SetHandle(mfxHandleType type, mfxHDL handle);

    preprocess::MFXPluginBase* GetPlugin() const { return m_pPlugin; }
    bool HasClonedSession() const { return m_CloneSession != nullptr; }

private:
    // An array of separately allocated surfaces, with a null array and count 0 when empty. It has
    // no destructor, so FreeSurfaceSet has to release it.
    struct SurfaceSet {
        mfxFrameSurface1** pSurfaces = nullptr;
        mfxU16 nCount = 0;
    };
    mfxStatus AllocateIntermediateFrames();
    // Replaces both the set and kept, the allocator's answer it was built from; the two must stay
    // a pair.
    mfxStatus AllocateSet(const mfxFrameAllocRequest& request, bool opaque, mfxFrameAllocResponse& kept,
                          SurfaceSet& set);
    // stageOutput tells the side: true joins the stage's output to the plug-in's input, false the
    // plug-in's output to the stage's input.
    mfxStatus ShareOpaqueSet(mfxVideoParam& stage, bool stageOutput, const SurfaceSet& set, mfxU16 type);
    mfxStatus BuildSurfaceSet(SurfaceSet& set, const mfxFrameAllocRequest& request,
                              const mfxFrameAllocResponse& response, bool opaque);
    // Needs the response that the set was built from, because the memory ids for unmapping are
    // kept only there.
    void FreeSurfaceSet(SurfaceSet& set, const mfxFrameAllocResponse& response);
    void FreeResponse(mfxFrameAllocResponse& response);
    // Blocks the calling thread while all frames are in use; null means an empty set or a timeout,
    // so callers must test the result.
    mfxFrameSurface1* WaitForFreeSurface(const SurfaceSet& set);
    void DeletePlugin();
    void CloseStages();

    // The callback table is held by value. The frame code tests each callback before calling it,
    // so an empty table is a valid state.
    mfxFrameAllocator m_Allocator{};
    // Handed to the clone session as its Direct3D 9 device manager, and only when set.
    mfxHDL m_hDevice = nullptr;
    HMODULE m_hPluginDll = nullptr;
    preprocess::MFXPluginBase* m_pPlugin = nullptr;
    bool m_bPluginRegistered = false;
    // The IOPattern in here decides, separately for input and output, whether the intermediate
    // frames are opaque.
    mfxVideoParam m_PluginParams{};
    void* m_pAuxParams = nullptr;
    int m_nAuxParamsSize = 0;
    mfxVideoParam m_FirstParams{};
    // Goes together with m_pFirstVpp: allocating the frames is refused when one is present without
    // the other. The same holds for m_bHasSecondParams and m_pSecondVpp.
    bool m_bHasFirstParams = false;
    VppStage* m_pFirstVpp = nullptr;
    SurfaceSet m_FirstSurfaces;
    mfxVideoParam m_SecondParams{};
    bool m_bHasSecondParams = false;
    VppStage* m_pSecondVpp = nullptr;
    SurfaceSet m_SecondSurfaces;
    // When not null, this session receives the allocator and the device before the second stage is
    // queried.
    mfxSession m_CloneSession = nullptr;
    // Has to live as long as m_FirstSurfaces: a mapped surface no longer carries its memory id, so
    // this is the only record of it.
    mfxFrameAllocResponse m_FirstResponse{};
    mfxFrameAllocResponse m_SecondResponse{};
};
