// The SDK functions that the dispatcher hands on to the runtime unchanged, but for the session handle. Each
// entry names the function, its parameters and the arguments it passes on; the session comes first in both.
#pragma once

// Builds repeated code from one list: the caller passes the name of a macro as F, and each entry
// expands it with a function name, a parameter list and an argument list. Both lists keep their
// parentheses, so their commas do not split them, and F can write the name before the first for a
// declaration or before the second for a call. MFXSetPriority thus ends as (session, priority) in
// a call. No separator stands between entries, so F must bring its own semicolons or commas. The
// SDK types are needed only where the list is expanded. Calls that open, close, join or clone
// sessions are absent.
#define KENC_MFX_FORWARDED_FUNCTIONS(F)                                                                      \
    F(MFXQueryIMPL, (mfxSession session, mfxIMPL * impl), (session, impl))                                   \
    F(MFXQueryVersion, (mfxSession session, mfxVersion * version), (session, version))                       \
    F(MFXDisjoinSession, (mfxSession session), (session))                                                    \
    F(MFXSetPriority, (mfxSession session, mfxPriority priority), (session, priority))                       \
    F(MFXGetPriority, (mfxSession session, mfxPriority * priority), (session, priority))                     \
    F(MFXDoWork, (mfxSession session), (session))                                                            \
                                                                                                             \
    F(MFXVideoCORE_SetBufferAllocator, (mfxSession session, mfxBufferAllocator * allocator),                 \
      (session, allocator))                                                                                  \
    F(MFXVideoCORE_SetFrameAllocator, (mfxSession session, mfxFrameAllocator * allocator),                   \
      (session, allocator))                                                                                  \
    F(MFXVideoCORE_SetHandle, (mfxSession session, mfxHandleType type, mfxHDL hdl), (session, type, hdl))    \
    F(MFXVideoCORE_GetHandle, (mfxSession session, mfxHandleType type, mfxHDL * hdl), (session, type, hdl))  \
    F(MFXVideoCORE_QueryPlatform, (mfxSession session, mfxPlatform * platform), (session, platform))         \
    F(MFXVideoCORE_SyncOperation, (mfxSession session, mfxSyncPoint syncp, mfxU32 wait),                     \
      (session, syncp, wait))                                                                                \
                                                                                                             \
    F(MFXVideoENCODE_Query, (mfxSession session, mfxVideoParam * in, mfxVideoParam * out),                   \
      (session, in, out))                                                                                    \
    F(MFXVideoENCODE_QueryIOSurf, (mfxSession session, mfxVideoParam * par, mfxFrameAllocRequest * request), \
      (session, par, request))                                                                               \
    F(MFXVideoENCODE_Init, (mfxSession session, mfxVideoParam * par), (session, par))                        \
    F(MFXVideoENCODE_Reset, (mfxSession session, mfxVideoParam * par), (session, par))                       \
    F(MFXVideoENCODE_Close, (mfxSession session), (session))                                                 \
    F(MFXVideoENCODE_GetVideoParam, (mfxSession session, mfxVideoParam * par), (session, par))               \
    F(MFXVideoENCODE_GetEncodeStat, (mfxSession session, mfxEncodeStat * stat), (session, stat))             \
    F(MFXVideoENCODE_EncodeFrameAsync,                                                                       \
      (mfxSession session, mfxEncodeCtrl * ctrl, mfxFrameSurface1 * surface, mfxBitstream * bs,              \
       mfxSyncPoint * syncp),                                                                                \
      (session, ctrl, surface, bs, syncp))                                                                   \
                                                                                                             \
    F(MFXVideoDECODE_Query, (mfxSession session, mfxVideoParam * in, mfxVideoParam * out),                   \
      (session, in, out))                                                                                    \
    F(MFXVideoDECODE_DecodeHeader, (mfxSession session, mfxBitstream * bs, mfxVideoParam * par),             \
      (session, bs, par))                                                                                    \
    F(MFXVideoDECODE_QueryIOSurf, (mfxSession session, mfxVideoParam * par, mfxFrameAllocRequest * request), \
      (session, par, request))                                                                               \
    F(MFXVideoDECODE_Init, (mfxSession session, mfxVideoParam * par), (session, par))                        \
    F(MFXVideoDECODE_Reset, (mfxSession session, mfxVideoParam * par), (session, par))                       \
    F(MFXVideoDECODE_Close, (mfxSession session), (session))                                                 \
    F(MFXVideoDECODE_GetVideoParam, (mfxSession session, mfxVideoParam * par), (session, par))               \
    F(MFXVideoDECODE_GetDecodeStat, (mfxSession session, mfxDecodeStat * stat), (session, stat))             \
    F(MFXVideoDECODE_SetSkipMode, (mfxSession session, mfxSkipMode mode), (session, mode))                   \
    F(MFXVideoDECODE_GetPayload, (mfxSession session, mfxU64 * ts, mfxPayload * payload),                    \
      (session, ts, payload))                                                                                \
    F(MFXVideoDECODE_DecodeFrameAsync,                                                                       \
      (mfxSession session, mfxBitstream * bs, mfxFrameSurface1 * surface_work,                               \
       mfxFrameSurface1 * *surface_out, mfxSyncPoint * syncp),                                               \
      (session, bs, surface_work, surface_out, syncp))                                                       \
                                                                                                             \
    F(MFXVideoVPP_Query, (mfxSession session, mfxVideoParam * in, mfxVideoParam * out), (session, in, out))  \
    F(MFXVideoVPP_QueryIOSurf, (mfxSession session, mfxVideoParam * par, mfxFrameAllocRequest request[2]),   \
      (session, par, request))                                                                               \
    F(MFXVideoVPP_Init, (mfxSession session, mfxVideoParam * par), (session, par))                           \
    F(MFXVideoVPP_Reset, (mfxSession session, mfxVideoParam * par), (session, par))                          \
    F(MFXVideoVPP_Close, (mfxSession session), (session))                                                    \
    F(MFXVideoVPP_GetVideoParam, (mfxSession session, mfxVideoParam * par), (session, par))                  \
    F(MFXVideoVPP_GetVPPStat, (mfxSession session, mfxVPPStat * stat), (session, stat))                      \
    F(MFXVideoVPP_RunFrameVPPAsync,                                                                          \
      (mfxSession session, mfxFrameSurface1 * in, mfxFrameSurface1 * out, mfxExtVppAuxData * aux,            \
       mfxSyncPoint * syncp),                                                                                \
      (session, in, out, aux, syncp))                                                                        \
    F(MFXVideoVPP_RunFrameVPPAsyncEx,                                                                        \
      (mfxSession session, mfxFrameSurface1 * in, mfxFrameSurface1 * surface_work,                           \
       mfxFrameSurface1 * *surface_out, mfxSyncPoint * syncp),                                               \
      (session, in, surface_work, surface_out, syncp))                                                       \
                                                                                                             \
    F(MFXVideoUSER_Register, (mfxSession session, mfxU32 type, const mfxPlugin* par), (session, type, par))  \
    F(MFXVideoUSER_Unregister, (mfxSession session, mfxU32 type), (session, type))                           \
    F(MFXVideoUSER_GetPlugin, (mfxSession session, mfxU32 type, mfxPlugin * par), (session, type, par))      \
    F(MFXVideoUSER_ProcessFrameAsync,                                                                        \
      (mfxSession session, const mfxHDL* in, mfxU32 in_num, const mfxHDL* out, mfxU32 out_num,               \
       mfxSyncPoint* syncp),                                                                                 \
      (session, in, in_num, out, out_num, syncp))
