// SDK functions that nothing in the system calls: recorded, and answered MFX_ERR_UNSUPPORTED, as a runtime
// without a decoder answers them.

#include "tests/support/scripted_runtime/runtime_state.h"

namespace {

mfxStatus Unsupported(const char* name, mfxSession session)
{
    CallScope call(name, session);
    return call.Start() ? call.Done(MFX_ERR_UNSUPPORTED) : call.Answered();
}

}  // namespace

mfxStatus MFX_CDECL MFXVideoDECODE_Query(mfxSession session, mfxVideoParam*, mfxVideoParam*)
{
    return Unsupported("MFXVideoDECODE_Query", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_DecodeHeader(mfxSession session, mfxBitstream*, mfxVideoParam*)
{
    return Unsupported("MFXVideoDECODE_DecodeHeader", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_QueryIOSurf(mfxSession session, mfxVideoParam*, mfxFrameAllocRequest*)
{
    return Unsupported("MFXVideoDECODE_QueryIOSurf", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_Init(mfxSession session, mfxVideoParam*)
{
    return Unsupported("MFXVideoDECODE_Init", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_Reset(mfxSession session, mfxVideoParam*)
{
    return Unsupported("MFXVideoDECODE_Reset", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_Close(mfxSession session)
{
    return Unsupported("MFXVideoDECODE_Close", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_GetVideoParam(mfxSession session, mfxVideoParam*)
{
    return Unsupported("MFXVideoDECODE_GetVideoParam", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_GetDecodeStat(mfxSession session, mfxDecodeStat*)
{
    return Unsupported("MFXVideoDECODE_GetDecodeStat", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_SetSkipMode(mfxSession session, mfxSkipMode)
{
    return Unsupported("MFXVideoDECODE_SetSkipMode", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_GetPayload(mfxSession session, mfxU64*, mfxPayload*)
{
    return Unsupported("MFXVideoDECODE_GetPayload", session);
}

mfxStatus MFX_CDECL MFXVideoDECODE_DecodeFrameAsync(mfxSession session, mfxBitstream*, mfxFrameSurface1*,
                                                    mfxFrameSurface1**, mfxSyncPoint*)
{
    return Unsupported("MFXVideoDECODE_DecodeFrameAsync", session);
}

mfxStatus MFX_CDECL MFXVideoVPP_RunFrameVPPAsyncEx(mfxSession session, mfxFrameSurface1*, mfxFrameSurface1*,
                                                   mfxFrameSurface1**, mfxSyncPoint*)
{
    return Unsupported("MFXVideoVPP_RunFrameVPPAsyncEx", session);
}
