/*
 * Passes each pre-processing call straight to the SDK on the session given at construction, so the
 * state of the stage lives in that session and not in the object. The additional video parameters
 * matter only to the plug-in chain and are ignored here. SDK results come back unchanged, warnings
 * included. Init has to precede the first frame, and the sync point of a submitted frame is what
 * SyncOperation waits on.
 */
#include "engine/preprocess/multi_vpp.h"

MFXVideoMultiVPP::~MFXVideoMultiVPP()
{
    MFXVideoVPP_Close(m_Session);
}

mfxStatus MFXVideoMultiVPP::QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest request[2], mfxVideoParam*,
                                        mfxVideoParam*)
{
    return MFXVideoVPP_QueryIOSurf(m_Session, par, request);
}

mfxStatus MFXVideoMultiVPP::Init(mfxVideoParam* par, mfxVideoParam*, mfxVideoParam*)
{
    return MFXVideoVPP_Init(m_Session, par);
}

mfxStatus MFXVideoMultiVPP::Reset(mfxVideoParam* par, mfxVideoParam*, mfxVideoParam*)
{
    return MFXVideoVPP_Reset(m_Session, par);
}

mfxStatus MFXVideoMultiVPP::RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out,
                                             mfxExtVppAuxData* aux, mfxSyncPoint* syncp)
{
    return MFXVideoVPP_RunFrameVPPAsync(m_Session, in, out, aux, syncp);
}

mfxStatus MFXVideoMultiVPP::SyncOperation(mfxSyncPoint syncp, mfxU32 wait)
{
    return MFXVideoCORE_SyncOperation(m_Session, syncp, wait);
}

mfxStatus MFXVideoMultiVPP::Close()
{
    return MFXVideoVPP_Close(m_Session);
}

mfxStatus MFXVideoMultiVPP::Query(mfxVideoParam* in, mfxVideoParam* out, mfxVideoParam*)
{
    return MFXVideoVPP_Query(m_Session, in, out);
}

mfxStatus MFXVideoMultiVPP::GetVideoParam(mfxVideoParam* par, mfxVideoParam*)
{
    return MFXVideoVPP_GetVideoParam(m_Session, par);
}

mfxStatus MFXVideoMultiVPP::GetVPPStat(mfxVPPStat* stat, mfxVideoParam*)
{
    return MFXVideoVPP_GetVPPStat(m_Session, stat);
}
