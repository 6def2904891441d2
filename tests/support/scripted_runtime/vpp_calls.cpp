// The pre-processing stage: it checks its parameters and surfaces as the SDK does, and passes each frame's
// properties on; its tasks are done when the call returns (no pixels are converted).

#include "tests/support/scripted_runtime/runtime_state.h"

namespace {

// The caller chooses the status for bad parameters: Query reports them as unsupported, while
// QueryIOSurf, Init and Reset report an invalid video parameter.
mfxStatus CheckParams(const mfxVideoParam& par, mfxStatus invalid)
{
    const mfxFrameInfo &in = par.vpp.In, &out = par.vpp.Out;
    if (!IsSupportedFourCC(in.FourCC) || !IsSupportedFourCC(out.FourCC) || !HasValidGeometry(in) ||
        !HasValidGeometry(out))
        return invalid;
    // Each side needs at least one kind of memory, and the two may differ. A pattern with only
    // MFX_IOPATTERN_IN_VIDEO_MEMORY leaves output false and is refused.
    const bool input = par.IOPattern & (MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_IN_SYSTEM_MEMORY |
                                        MFX_IOPATTERN_IN_OPAQUE_MEMORY);
    const bool output = par.IOPattern & (MFX_IOPATTERN_OUT_VIDEO_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY |
                                         MFX_IOPATTERN_OUT_OPAQUE_MEMORY);
    return input && output ? MFX_ERR_NONE : invalid;
}

// The second argument is the video memory flag of the side in question. With video memory in and
// system memory out, the input request gets the processor target type and the output request
// system memory. Opaque memory also counts as system memory here.
mfxU16 MemoryType(mfxU16 pattern, mfxU16 video)
{
    return pattern & video ? MFX_MEMTYPE_VIDEO_MEMORY_PROCESSOR_TARGET : MFX_MEMTYPE_SYSTEM_MEMORY;
}

}  // namespace

mfxStatus MFX_CDECL MFXVideoVPP_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out)
{
    CallScope call("MFXVideoVPP_Query", session);
    call.Param(in);
    if (!call.Start())
        return call.Answered();
    if (!out)
        return call.Done(MFX_ERR_NULL_PTR);
    // Without input there is nothing to check, and out is left as it was.
    if (!in)
        return call.Done(MFX_ERR_NONE);
    // MFX_ERR_NONE is 0, so the branch is taken for any other status. Nothing has been written to
    // out at that point.
    if (const mfxStatus status = CheckParams(*in, MFX_ERR_UNSUPPORTED))
        return call.Done(status);
    // Just these three members are copied; the rest of out keeps the caller's values.
    out->vpp = in->vpp;
    out->IOPattern = in->IOPattern;
    out->AsyncDepth = in->AsyncDepth;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoVPP_QueryIOSurf(mfxSession session, mfxVideoParam* par,
                                            mfxFrameAllocRequest request[2])
{
    CallScope call("MFXVideoVPP_QueryIOSurf", session);
    call.Param(par);
    if (!call.Start())
        return call.Answered();
    if (!par || !request)
        return call.Done(MFX_ERR_NULL_PTR);
    if (const mfxStatus status = CheckParams(*par, MFX_ERR_INVALID_VIDEO_PARAM))
        return call.Done(status);
    // Both requests are cleared first, so that members not set below are zero rather than left
    // over from the caller.
    request[0] = request[1] = {};
    request[0].Info = par->vpp.In;
    request[1].Info = par->vpp.Out;
    // The script's one number serves both sides, as the minimum and as the suggestion.
    for (int i = 0; i < 2; ++i)
        request[i].NumFrameMin = request[i].NumFrameSuggested = call.state.vppSurfaces;
    request[0].Type = MFX_MEMTYPE_FROM_VPPIN | MFX_MEMTYPE_EXTERNAL_FRAME |
                      MemoryType(par->IOPattern, MFX_IOPATTERN_IN_VIDEO_MEMORY);
    request[1].Type = MFX_MEMTYPE_FROM_VPPOUT | MFX_MEMTYPE_EXTERNAL_FRAME |
                      MemoryType(par->IOPattern, MFX_IOPATTERN_OUT_VIDEO_MEMORY);
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoVPP_Init(mfxSession session, mfxVideoParam* par)
{
    CallScope call("MFXVideoVPP_Init", session);
    call.Param(par);
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!par)
        return call.Done(MFX_ERR_NULL_PTR);
    // Start is not given the vppOpen flag here, because Init needs the stage to be closed. A
    // second Init is refused before its parameters are looked at.
    if (s->vppOpen)
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    if (const mfxStatus status = CheckParams(*par, MFX_ERR_INVALID_VIDEO_PARAM))
        return call.Done(status);
    // The parameters are stored for Reset, GetVideoParam and the format check of each frame.
    KeepParams(*par, s->vppParams);
    s->vppOpen = true;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoVPP_Reset(mfxSession session, mfxVideoParam* par)
{
    CallScope call("MFXVideoVPP_Reset", session);
    call.Param(par);
    _mfxSession* s = call.Start(&_mfxSession::vppOpen);
    if (!s)
        return call.Answered();
    if (!par)
        return call.Done(MFX_ERR_NULL_PTR);
    if (const mfxStatus checked = CheckParams(*par, MFX_ERR_INVALID_VIDEO_PARAM))
        return call.Done(checked);
    // Reached only after the check, so a refused Reset leaves the earlier parameters in force and
    // the stage open.
    KeepParams(*par, s->vppParams);
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoVPP_Close(mfxSession session)
{
    CallScope call("MFXVideoVPP_Close", session);
    _mfxSession* s = call.Start(&_mfxSession::vppOpen);
    if (!s)
        return call.Answered();
    // Only the flag changes. The stored parameters stay until the next Init replaces them.
    s->vppOpen = false;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoVPP_GetVideoParam(mfxSession session, mfxVideoParam* par)
{
    // The two member pointers tell the shared function which flag and which parameters of the
    // session to use.
    return AnswerVideoParam("MFXVideoVPP_GetVideoParam", session, par, &_mfxSession::vppOpen,
                            &_mfxSession::vppParams);
}

// No frames are counted, so an open stage reports zeros however many frames it has run.
mfxStatus MFX_CDECL MFXVideoVPP_GetVPPStat(mfxSession session, mfxVPPStat* stat)
{
    CallScope call("MFXVideoVPP_GetVPPStat", session);
    _mfxSession* s = call.Start(&_mfxSession::vppOpen);
    if (!s)
        return call.Answered();
    if (!stat)
        return call.Done(MFX_ERR_NULL_PTR);
    *stat = {};
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoVPP_RunFrameVPPAsync(mfxSession session, mfxFrameSurface1* in,
                                                 mfxFrameSurface1* out, mfxExtVppAuxData*,
                                                 mfxSyncPoint* syncp)
{
    CallScope call("MFXVideoVPP_RunFrameVPPAsync", session);
    call.Surface(in);
    call.record().out = out;
    RuntimeState& state = call.state;
    _mfxSession* s = call.Start(&_mfxSession::vppOpen);
    if (!s)
        return call.Answered();
    // This test stands before the one for out and syncp, so a draining call may leave those null
    // and still gets MFX_ERR_MORE_DATA.
    if (!in)
        return call.Done(MFX_ERR_MORE_DATA);  // it keeps no frames
    if (!out || !syncp)
        return call.Done(MFX_ERR_NULL_PTR);
    // Frames are compared by format with the parameters from Init or Reset; their sizes are not
    // compared.
    if (in->Info.FourCC != s->vppParams.vpp.In.FourCC || out->Info.FourCC != s->vppParams.vpp.Out.FourCC)
        return call.Done(MFX_ERR_INVALID_VIDEO_PARAM);
    // An output surface still in use would be overwritten under its user.
    if (out->Data.Locked)
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    // Both locks are held just while the properties are copied and are released before the call
    // returns, so the caller can use the surfaces again at once.
    state.Lock(in);
    state.Lock(out);
    out->Data.TimeStamp = in->Data.TimeStamp;
    out->Data.FrameOrder = in->Data.FrameOrder;
    // The picture structure comes from the configured output, not from the input frame as the time
    // stamp and frame order do.
    out->Info.PicStruct = s->vppParams.vpp.Out.PicStruct;
    state.Unlock(in);
    state.Unlock(out);
    _mfxSyncPoint* task = state.NewTask(session);
    // The task is marked as done before its sync point is handed out, so there is no work left to
    // wait for.
    task->done = true;
    *syncp = call.record().syncPoint = task;
    return call.Done(MFX_ERR_NONE);
}
