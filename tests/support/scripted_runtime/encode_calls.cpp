// The encoder: parameter checks as the SDK makes them, and fake bitstreams that a sync point completes.

#include "tests/support/scripted_runtime/runtime_state.h"

namespace {

// Matters for HEVC only: CheckParams accepts AVC without asking.
bool HasEncoderPlugin(const _mfxSession& session)
{
    return session.loaded || session.plugins.contains(MFX_PLUGINTYPE_VIDEO_ENCODE);
}

// MFX_ERR_NONE, MFX_ERR_UNSUPPORTED for a codec that the session cannot encode, or `invalid`.
mfxStatus CheckParams(const _mfxSession& session, const mfxVideoParam& par, mfxStatus invalid)
{
    // The codec is judged first, so an unusable codec gives MFX_ERR_UNSUPPORTED even when the rest
    // of the parameters are wrong too.
    if (par.mfx.CodecId == MFX_CODEC_HEVC ? !HasEncoderPlugin(session) : par.mfx.CodecId != MFX_CODEC_AVC)
        return MFX_ERR_UNSUPPORTED;
    const mfxFrameInfo& info = par.mfx.FrameInfo;
    // Sizes must be the aligned ones: a height of 1080 fails because 1080 % 16 is 8, while 1088
    // passes.
    if (info.FourCC != MFX_FOURCC_NV12 || info.ChromaFormat != MFX_CHROMAFORMAT_YUV420 || info.Width % 16 ||
        info.Height % 16 || !HasValidGeometry(info))
        return invalid;
    if (!(par.IOPattern &
          (MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_IN_OPAQUE_MEMORY)))
        return invalid;
    // Input in video memory needs an allocator on the session beforehand; the other patterns do
    // not.
    if ((par.IOPattern & MFX_IOPATTERN_IN_VIDEO_MEMORY) && !session.allocator)
        return invalid;
    return MFX_ERR_NONE;
}

// Init's and Reset's common half: the checked parameters become the encoder's, and a key frame comes next.
mfxStatus Configure(_mfxSession& session, const mfxVideoParam& par)
{
    // The check comes before any write, so a refused Reset leaves the running encoder's parameters
    // as they were.
    if (const mfxStatus status = CheckParams(session, par, MFX_ERR_INVALID_VIDEO_PARAM))
        return status;
    KeepParams(par, session.encoderParams);
    session.nextIsKey = true;
    return MFX_ERR_NONE;
}

}  // namespace

mfxStatus MFX_CDECL MFXVideoENCODE_Query(mfxSession session, mfxVideoParam* in, mfxVideoParam* out)
{
    CallScope call("MFXVideoENCODE_Query", session);
    call.Param(in);
    // A null session from Start ends the call with the status that Answered gives; the other calls
    // here follow the same pattern.
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!out)
        return call.Done(MFX_ERR_NULL_PTR);
    if (!in)
        return call.Done(MFX_ERR_NONE);
    // Query reports bad values and unusable codecs alike as MFX_ERR_UNSUPPORTED, and leaves the
    // output untouched in both cases.
    if (const mfxStatus status = CheckParams(*s, *in, MFX_ERR_UNSUPPORTED))
        return call.Done(status);
    CopyParams(*in, *out);
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoENCODE_QueryIOSurf(mfxSession session, mfxVideoParam* par,
                                               mfxFrameAllocRequest* request)
{
    CallScope call("MFXVideoENCODE_QueryIOSurf", session);
    call.Param(par);
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!par || !request)
        return call.Done(MFX_ERR_NULL_PTR);
    if (const mfxStatus status = CheckParams(*s, *par, MFX_ERR_INVALID_VIDEO_PARAM))
        return call.Done(status);
    *request = {};
    request->Info = par->mfx.FrameInfo;
    request->NumFrameMin = request->NumFrameSuggested = call.state.encoderSurfaces;
    // Video memory wins when several patterns are set; opaque input without it is reported as
    // system memory.
    request->Type = MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_EXTERNAL_FRAME |
                    (par->IOPattern & MFX_IOPATTERN_IN_VIDEO_MEMORY ? MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET
                                                                    : MFX_MEMTYPE_SYSTEM_MEMORY);
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoENCODE_Init(mfxSession session, mfxVideoParam* par)
{
    CallScope call("MFXVideoENCODE_Init", session);
    call.Param(par);
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!par)
        return call.Done(MFX_ERR_NULL_PTR);
    if (s->encoderOpen)
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    if (const mfxStatus status = Configure(*s, *par))
        return call.Done(status);
    // Reached only once the parameters are accepted, so a failed Init leaves the encoder closed.
    // The counters restart here and not in Reset.
    s->encoderOpen = true;
    s->outputs = s->framesEncoded = 0;
    s->bitsEncoded = 0;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoENCODE_Reset(mfxSession session, mfxVideoParam* par)
{
    CallScope call("MFXVideoENCODE_Reset", session);
    call.Param(par);
    _mfxSession* s = call.Start(&_mfxSession::encoderOpen);
    if (!s)
        return call.Answered();
    if (!par)
        return call.Done(MFX_ERR_NULL_PTR);
    // The output count runs on through a Reset. With a GOP of 30 and a Reset after 40 outputs,
    // output 40 is a key frame and the next one is output 60.
    return call.Done(Configure(*s, *par));
}

mfxStatus MFX_CDECL MFXVideoENCODE_Close(mfxSession session)
{
    CallScope call("MFXVideoENCODE_Close", session);
    _mfxSession* s = call.Start(&_mfxSession::encoderOpen);
    if (!s)
        return call.Answered();
    call.state.AbortEncodeTasks(s);
    s->encoderOpen = false;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoENCODE_GetVideoParam(mfxSession session, mfxVideoParam* par)
{
    return AnswerVideoParam("MFXVideoENCODE_GetVideoParam", session, par, &_mfxSession::encoderOpen,
                            &_mfxSession::encoderParams);
}

mfxStatus MFX_CDECL MFXVideoENCODE_GetEncodeStat(mfxSession session, mfxEncodeStat* stat)
{
    CallScope call("MFXVideoENCODE_GetEncodeStat", session);
    _mfxSession* s = call.Start(&_mfxSession::encoderOpen);
    if (!s)
        return call.Answered();
    if (!stat)
        return call.Done(MFX_ERR_NULL_PTR);
    *stat = {};
    stat->NumFrame = s->framesEncoded;
    // Cached frames are those held back by the delay plus those whose tasks are still in the list.
    stat->NumCachedFrame = static_cast<mfxU32>(s->delayed.size() + s->encodeTasks.size());
    stat->NumBit = s->bitsEncoded;
    return call.Done(MFX_ERR_NONE);
}

// Takes one surface, or with a null surface drains one frame held back earlier. All refusals come
// before the queue, locks or counters change, so the same call can be repeated after an error. The
// bytes go into the task; the bitstream is not written here.
mfxStatus MFX_CDECL MFXVideoENCODE_EncodeFrameAsync(mfxSession session, mfxEncodeCtrl*,
                                                    mfxFrameSurface1* surface, mfxBitstream* bs,
                                                    mfxSyncPoint* syncp)
{
    CallScope call("MFXVideoENCODE_EncodeFrameAsync", session);
    call.Surface(surface);
    // Recorded before Start, so that the entry has the bitstream even when the call is refused.
    call.record().out = bs;
    RuntimeState& state = call.state;
    _mfxSession* s = call.Start(&_mfxSession::encoderOpen);
    if (!s)
        return call.Answered();
    if (!bs || !syncp || !bs->Data)
        return call.Done(MFX_ERR_NULL_PTR);
    if (surface) {
        const mfxFrameInfo &info = surface->Info, &wanted = s->encoderParams.mfx.FrameInfo;
        // A surface needs a pixel pointer or a memory id, and with a pointer also a pitch, which
        // is split over two fields.
        if ((!surface->Data.Y && !surface->Data.MemId) ||
            (surface->Data.Y && !surface->Data.PitchLow && !surface->Data.PitchHigh))
            return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
        // The surface has to cover the crop size only: for 1088 lines cropped to 1080, one with
        // 1080 lines is accepted.
        if (info.FourCC != wanted.FourCC || info.Width < wanted.CropW || info.Height < wanted.CropH)
            return call.Done(MFX_ERR_INVALID_VIDEO_PARAM);
    }
    // A task keeps the bitstream's pointer, so two unfinished tasks must not share one. This holds
    // even for a call that would only queue its surface.
    for (const _mfxSyncPoint* task : s->encodeTasks) {
        if (task->bitstream == bs)
            return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    }

    // The frame that comes out now, if any: the oldest one kept, else this one.
    const bool output =
        surface ? s->delayed.size() + 1 > static_cast<size_t>(state.encoderDelay) : !s->delayed.empty();
    // With a delay of 2 the first two surfaces are kept and answered with MFX_ERR_MORE_DATA, and
    // the third brings out the first. For a null surface that status means nothing is left to
    // drain.
    if (!output) {
        if (surface) {
            state.Lock(surface);
            s->delayed.push_back({surface, static_cast<mfxI64>(surface->Data.TimeStamp)});
        }
        return call.Done(MFX_ERR_MORE_DATA);
    }
    // An empty queue implies a surface here, since draining gets this far only with a frame in the
    // queue.
    const PendingFrame frame = s->delayed.empty()
                                   ? PendingFrame{surface, static_cast<mfxI64>(surface->Data.TimeStamp)}
                                   : s->delayed.front();
    const mfxU16 gop = s->encoderParams.mfx.GopPicSize;
    // A GOP of 30 makes outputs 0, 30 and 60 key frames. A GOP of 0 leaves only the forced ones,
    // and testing it first avoids dividing by zero.
    const FakeFrame fake{s->outputs, frame.timeStamp, s->nextIsKey || (gop && s->outputs % gop == 0)};
    std::vector<mfxU8> bytes = MakeFakeFrame(fake, state.keyFramePrefix);
    // New bytes go after the data already there: 100 bytes present and 50 to come do not fit in
    // 128.
    if (size_t{bs->DataOffset} + bs->DataLength + bytes.size() > bs->MaxLength)
        return call.Done(MFX_ERR_NOT_ENOUGH_BUFFER);

    // The oldest frame was locked when it was queued, so only the incoming surface is locked now.
    // The queue keeps its length while surfaces arrive and shrinks by one with each drain.
    if (!s->delayed.empty()) {
        s->delayed.pop_front();
        if (surface) {
            state.Lock(surface);
            s->delayed.push_back({surface, static_cast<mfxI64>(surface->Data.TimeStamp)});
        }
    } else {
        state.Lock(surface);
    }
    _mfxSyncPoint* task = state.NewTask(session);
    task->surface = frame.surface;
    task->bitstream = bs;
    task->bytes = std::move(bytes);
    task->timeStamp = fake.timeStamp;
    task->key = fake.key;
    s->encodeTasks.push_back(task);
    // Advanced only on success, so a refused call uses up neither an output number nor a pending
    // key frame.
    ++s->outputs;
    s->nextIsKey = false;
    *syncp = call.record().syncPoint = task;
    return call.Done(MFX_ERR_NONE);
}
