/*
 * Turns the SDK's encoder calls into x265 calls, with one lock for the encoder and its parameters
 * and another for the finished tasks. Init completes the parameters and opens the encoder; after
 * that EncodeFrameSubmit encodes under the encoder lock and copies what x265 returns into a task.
 * Execute later appends that task to the application's bitstream, and FreeResources destroys it;
 * both take only the task lock, so neither waits for encoding. Where both locks are held, the
 * encoder lock is taken first. Private methods take no lock and rely on the caller holding the
 * encoder lock.
 */
#include "platform/mfx/x265/x265_encoder_plugin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/mfx/frame_pitch.h"
#include "platform/mfx/x265/address_space.h"
#include "platform/mfx/x265/chroma_split.h"
#include "platform/mfx/x265/thread_pool.h"
#include "platform/mfx/x265/video_param_check.h"
#include "platform/mfx/x265/x265_settings.h"

namespace x265plugin {
namespace {

constexpr mfxPluginUID PLUGIN_UID = {
    {0x4B, 0x45, 0x48, 0x35, 0x78, 0x32, 0x36, 0x35, 0x9E, 0x21, 0x5A, 0x0C, 0x83, 0x6D, 0x11, 0xF4}};

// A B picture that others refer to carries the REF flag and a plain B does not. An unlisted slice
// type also falls to plain B.
mfxU16 FrameTypeOf(int sliceType)
{
    switch (sliceType) {
    case X265_TYPE_IDR: return MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF | MFX_FRAMETYPE_IDR;
    case X265_TYPE_I: return MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF;
    case X265_TYPE_P: return MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF;
    case X265_TYPE_BREF: return MFX_FRAMETYPE_B | MFX_FRAMETYPE_REF;
    default: return MFX_FRAMETYPE_B;
    }
}

// The subtraction is unsigned and would wrap, so callers first check that DataOffset and
// DataLength lie within MaxLength. With MaxLength 1000, DataOffset 100 and DataLength 300, the
// room is 600 bytes.
mfxU32 FreeRoom(const mfxBitstream& bs)
{
    return bs.MaxLength - bs.DataOffset - bs.DataLength;
}

// The rate-control fields, which a running encoder may change.
void CopyRateControl(const mfxInfoMFX& from, mfxInfoMFX& to)
{
    // The multiplier goes along with the other four because they are counted in units of it;
    // copied apart, they would mean another rate.
    to.BRCParamMultiplier = from.BRCParamMultiplier;
    to.InitialDelayInKB = from.InitialDelayInKB;
    to.BufferSizeInKB = from.BufferSizeInKB;
    to.TargetKbps = from.TargetKbps;
    to.MaxKbps = from.MaxKbps;
}

// Whether `next`, completed as Init completes it, asks for the stream that `current` makes, whatever its
// rate. A profile, reference count or slice count of 0 stands for the encoder's own choice, which
// GetVideoParam reports; fields that the stream does not depend on are not compared.
bool SameStream(const mfxVideoParam& current, const mfxVideoParam& next, const x265_param& actual)
{
    const mfxInfoMFX& a = current.mfx;
    const mfxInfoMFX& b = next.mfx;
    const mfxFrameInfo& fa = a.FrameInfo;
    const mfxFrameInfo& fb = b.FrameInfo;
    const auto atLeastOne = [](unsigned count) { return std::max(count, 1u); };
    const bool sameProfile = b.CodecProfile == a.CodecProfile || b.CodecProfile == MFX_PROFILE_UNKNOWN ||
                             b.CodecProfile == MFX_PROFILE_HEVC_MAIN;
    // An application may hand back what GetVideoParam reported. If Init was given 0 and x265
    // settled on 3, `current` still holds 0, and a 3 in `next` matches through `actual`.
    const bool sameReferences =
        b.NumRefFrame == a.NumRefFrame || b.NumRefFrame == 0 || b.NumRefFrame == actual.maxNumReferences;
    // 0 and 1 both mean a single slice, so they compare as equal.
    const bool sameSlices = atLeastOne(b.NumSlice) == atLeastOne(a.NumSlice) ||
                            atLeastOne(b.NumSlice) == atLeastOne(actual.maxSlices);
    // The QPs share the rate fields.
    const bool sameQps =
        a.RateControlMethod != MFX_RATECONTROL_CQP || (b.QPI == a.QPI && b.QPP == a.QPP && b.QPB == a.QPB);
    return sameProfile && sameReferences && sameSlices && sameQps && b.CodecId == a.CodecId &&
           b.TargetUsage == a.TargetUsage && b.GopPicSize == a.GopPicSize && b.GopRefDist == a.GopRefDist &&
           b.RateControlMethod == a.RateControlMethod && fb.Width == fa.Width && fb.Height == fa.Height &&
           fb.CropX == fa.CropX && fb.CropY == fa.CropY && fb.CropW == fa.CropW && fb.CropH == fa.CropH &&
           fb.FrameRateExtN == fa.FrameRateExtN && fb.FrameRateExtD == fa.FrameRateExtD &&
           fb.AspectRatioW == fa.AspectRatioW && fb.AspectRatioH == fa.AspectRatioH &&
           next.IOPattern == current.IOPattern && next.Protected == current.Protected;
}

// x265 fails a running encoder only where an allocation failed: the pictures that it is given are always
// valid, and it reads no analysis or statistics files. It takes nothing more after that.
mfxStatus EncodeFailure()
{
    return MFX_ERR_MEMORY_ALLOC;
}

}  // namespace

X265EncoderPlugin::X265EncoderPlugin() = default;

X265EncoderPlugin::~X265EncoderPlugin() = default;

mfxStatus X265EncoderPlugin::PluginInit(mfxCoreInterface* core)
{
    if (!core)
        return MFX_ERR_NULL_PTR;
    const std::lock_guard lock(m_encoderLock);
    // The interface is copied by value, so the frame allocator stays usable after the caller's
    // record is gone. m_hasCore tells a real copy from the zeroed one.
    m_core = *core;
    m_hasCore = true;
    return MFX_ERR_NONE;
}

mfxStatus X265EncoderPlugin::PluginClose()
{
    // Close takes the encoder lock itself and std::mutex is not recursive, so it has to run before
    // the lock below. Its status is ignored: closing a plug-in that was never initialized is no
    // error here.
    Close();
    const std::lock_guard lock(m_encoderLock);
    m_core = {};
    m_hasCore = false;
    return MFX_ERR_NONE;
}

mfxStatus X265EncoderPlugin::GetPluginParam(mfxPluginParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    *par = {};
    par->PluginUID = PLUGIN_UID;
    par->PluginVersion = 1;
    par->APIVersion = {{1, 1}};
    par->Type = MFX_PLUGINTYPE_VIDEO_ENCODE;
    par->CodecId = MFX_CODEC_HEVC;
    // One call of Execute copies a whole access unit and finishes the task, so there is no work to
    // share between threads.
    par->ThreadPolicy = MFX_THREADPOLICY_SERIAL;
    par->MaxThreadNum = 1;
    return MFX_ERR_NONE;
}

void X265EncoderPlugin::Release()
{
    // The object must have been created with new, and the caller may not touch it afterwards. The
    // smart pointers close the encoder and free its parameters.
    delete this;
}

mfxStatus X265EncoderPlugin::SetAuxParams(void*, int)
{
    return MFX_ERR_UNSUPPORTED;
}

mfxStatus X265EncoderPlugin::Query(mfxVideoParam* in, mfxVideoParam* out)
{
    if (!out)
        return MFX_ERR_NULL_PTR;
    if (!in) {
        FillConfigurable(*out);
        return MFX_ERR_NONE;
    }
    return QueryVideoParam(*in, *out);
}

mfxStatus X265EncoderPlugin::QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest* in,
                                         mfxFrameAllocRequest* out)
{
    // Either argument may carry the request; `in` wins when both are given.
    mfxFrameAllocRequest* request = in ? in : out;
    if (!par || !request)
        return MFX_ERR_NULL_PTR;
    // Query's corrections go into a copy, so the caller's record stays as it was. Without the
    // extension list, the answer depends on the plain fields alone.
    mfxVideoParam checked = *par;
    checked.ExtParam = nullptr;
    checked.NumExtParam = 0;
    // Warnings are positive and pass; only errors are negative. A size of 0 is refused separately,
    // since no surface can be requested for it.
    if (QueryVideoParam(checked, checked) < MFX_ERR_NONE || !checked.mfx.FrameInfo.Width ||
        !checked.mfx.FrameInfo.Height)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    // The picture is copied while EncodeFrameSubmit runs, so the encoder never keeps a surface.
    *request = {};
    request->Info = par->mfx.FrameInfo;
    request->Type = MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_EXTERNAL_FRAME;
    request->NumFrameMin = 1;
    // One surface more than the calls in flight: an AsyncDepth of 0 counts as 1 and gives 2, and
    // an AsyncDepth of 4 gives 5.
    request->NumFrameSuggested = static_cast<mfxU16>(std::max<int>(par->AsyncDepth, 1) + 1);
    return MFX_ERR_NONE;
}

mfxStatus X265EncoderPlugin::Init(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    const std::lock_guard lock(m_encoderLock);
    if (m_initialized)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    mfxVideoParam completed = *par;
    const mfxStatus sts = CompleteVideoParam(completed);
    // A warning does not stop Init. It is kept in `sts` and returned once the encoder is open, so
    // the application learns that a value was changed.
    if (sts < MFX_ERR_NONE)
        return sts;
    // m_par outlives this call, while the extension buffers belong to the caller, so the stored
    // copy must not point at them.
    completed.ExtParam = nullptr;
    completed.NumExtParam = 0;
    // OpenEncoder reads its settings from m_par, so this comes first. If opening fails,
    // m_initialized stays false and the next Init overwrites m_par.
    m_par = completed;
    if (mfxStatus opened = OpenEncoder(); opened != MFX_ERR_NONE)
        return opened;
    m_initialized = true;
    // The picture numbers restart only here. They run on when the encoder is reopened after a
    // drain or by Reset, which does no harm because CloseEncoder empties the map that they index.
    m_nextPts = 0;
    ComputeBufferSize();
    return sts;
}

// Builds an encoder from m_par, closing the present one first. On failure no encoder is left, and
// the caller must either open another or clear m_initialized. The members are set only at the end,
// so m_encoder and m_x265Param are either both present or both null.
mfxStatus X265EncoderPlugin::OpenEncoder()
{
    CloseEncoder();
    Param param(x265_param_alloc());
    if (!param)
        return MFX_ERR_MEMORY_ALLOC;
    if (!MakeX265Param(m_par, *param))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    SizeThreadPool(*param);
    FitAddressSpace(*param);
    // Checked last before opening, so that it judges the settings as the two calls above left
    // them.
    if (!RoomForEncoder(*param))
        return MFX_ERR_MEMORY_ALLOC;
    Encoder encoder(x265_encoder_open(param.get()));
    if (!encoder)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    if (!ReadParameterSets(encoder.get()))
        return MFX_ERR_UNKNOWN;
    // x265 chooses the level by the rate too, and refuses a later rate that would need another. Pinning the
    // level that it chose keeps every rate within that level's limits open to a running encoder. (With
    // constant QP there is no rate, and x265 takes no level.) The first encoder goes before the second
    // comes, so that the address space never holds two.
    if (const mfxU16 level = m_parameterSets.Level();
        level != MFX_LEVEL_UNKNOWN && m_par.mfx.RateControlMethod != MFX_RATECONTROL_CQP) {
        // The SDK keeps the level in the low byte and the tier in a bit above it. Level 4.1 in the
        // high tier is 41 with 0x100 added, which gives levelIdc 41 and bHighTier set.
        param->levelIdc = level & 0xFF;
        param->bHighTier = (level & MFX_TIER_HEVC_HIGH) != 0;
        encoder.reset();
        encoder.reset(x265_encoder_open(param.get()));
        if (!encoder)
            return MFX_ERR_INVALID_VIDEO_PARAM;
        // The headers are read again because m_parameterSets must describe the encoder that stays,
        // not the one just closed.
        if (!ReadParameterSets(encoder.get()))
            return MFX_ERR_UNKNOWN;
    }

    // What the encoder really uses, for GetVideoParam.
    x265_encoder_parameters(encoder.get(), param.get());
    m_x265Param = std::move(param);
    m_encoder = std::move(encoder);
    // A waiting rate change can be dropped: m_par already holds the new rate, and this encoder was
    // opened from it.
    m_fedPicture = m_draining = m_drained = m_rateChangePending = false;
    return MFX_ERR_NONE;
}

bool X265EncoderPlugin::ReadParameterSets(x265_encoder* encoder)
{
    x265_nal* nals = nullptr;
    uint32_t count = 0;
    if (x265_encoder_headers(encoder, &nals, &count) < 0)
        return false;
    // The spans only view memory that x265 owns, so they are used up here, before any other call
    // on this encoder.
    std::vector<std::span<const uint8_t>> units;
    for (uint32_t i = 0; i < count; ++i)
        units.emplace_back(nals[i].payload, nals[i].sizeBytes);
    m_parameterSets = CollectParameterSets(units);
    return true;
}

// May be called with no encoder open. The time stamps go too, since pictures inside the old
// encoder will never come out. Tasks stay, because they hold their own copy of the bytes, and the
// state flags are left to the caller.
void X265EncoderPlugin::CloseEncoder()
{
    m_encoder.reset();
    m_x265Param.reset();
    m_timeStamps.clear();
    m_inputOrder.clear();
}

void X265EncoderPlugin::ComputeBufferSize()
{
    // The buffer that GetVideoParam reports holds the rate control's buffer and any one access unit.
    const mfxInfoMFX& mfx = m_par.mfx;
    const uint64_t multiplier = std::max<mfxU16>(mfx.BRCParamMultiplier, 1);
    // Both sizes are in units of 1000 bytes, and the access unit's size is rounded up so that it
    // still fits.
    const uint64_t needed =
        std::max<uint64_t>((MaxAccessUnitSize(mfx.FrameInfo) + 999) / 1000, mfx.BufferSizeInKB * multiplier);
    uint64_t reportedMultiplier = multiplier;
    // The SDK's size field has 16 bits, so a larger size needs a larger multiplier. With 70000 KB
    // and a multiplier of 1, the multiplier becomes (70000 + 65534) / 65535 = 2 and the reported
    // size 35000. Both divisions round up, so the product is never below what is needed.
    if (needed > 0xFFFF * reportedMultiplier)
        reportedMultiplier = (needed + 0xFFFE) / 0xFFFF;
    m_reportedMultiplier = static_cast<mfxU16>(reportedMultiplier);
    m_reportedBufferKB = static_cast<mfxU16>((needed + reportedMultiplier - 1) / reportedMultiplier);
}

mfxStatus X265EncoderPlugin::Reset(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    const std::lock_guard lock(m_encoderLock);
    if (!m_initialized)
        return MFX_ERR_NOT_INITIALIZED;
    mfxVideoParam completed = *par;
    // The buffer size that GetVideoParam reported stands for the one in use, and its multiplier for the one
    // given at Init.
    mfxInfoMFX& asked = completed.mfx;
    const mfxInfoMFX& current = m_par.mfx;
    // Without this, calling GetVideoParam, changing the rate and calling Reset would take the
    // enlarged, reported buffer for a requested one. Both fields must match, as the size means
    // nothing without its multiplier.
    if (asked.BufferSizeInKB == m_reportedBufferKB &&
        std::max<mfxU16>(asked.BRCParamMultiplier, 1) == m_reportedMultiplier) {
        const mfxU16 multiplier = std::max<mfxU16>(current.BRCParamMultiplier, 1);
        // Undoes the scaling of GetVideoParam. If Init gave a multiplier of 1 and 2 was reported,
        // a reported rate of 3000 becomes 6000 again. The initial delay is put back from the
        // stored value rather than scaled. With constant QP these fields hold QPs and must not be
        // scaled.
        if (asked.RateControlMethod != MFX_RATECONTROL_CQP && m_reportedMultiplier != multiplier) {
            const double scale = static_cast<double>(m_reportedMultiplier) / multiplier;
            asked.TargetKbps = static_cast<mfxU16>(asked.TargetKbps * scale + 0.5);
            asked.MaxKbps = static_cast<mfxU16>(asked.MaxKbps * scale + 0.5);
            asked.InitialDelayInKB = current.InitialDelayInKB;
        }
        asked.BRCParamMultiplier = current.BRCParamMultiplier;
        asked.BufferSizeInKB = current.BufferSizeInKB;
    }
    const mfxStatus sts = CompleteVideoParam(completed);
    if (sts < MFX_ERR_NONE)
        return sts;
    completed.ExtParam = nullptr;
    completed.NumExtParam = 0;

    // Before the first picture anything may change; later only the bit rate, in the running encoder.
    if (!m_fedPicture || m_drained) {
        // OpenEncoder closes the running encoder before it opens the new one, so the old
        // parameters are kept to rebuild it if the new ones fail.
        const mfxVideoParam previous = m_par;
        m_par = completed;
        if (mfxStatus opened = OpenEncoder(); opened != MFX_ERR_NONE) {
            // The encoder that was there goes on, or, when it cannot be had again, none.
            m_par = previous;
            if (OpenEncoder() != MFX_ERR_NONE) {
                CloseEncoder();
                m_initialized = false;
            }
            // The caller gets the error even when the old encoder is back. The reported buffer
            // size still fits, since m_par is the old one again.
            return opened;
        }
    } else {
        if (!SameStream(m_par, completed, *m_x265Param))
            return MFX_ERR_INCOMPATIBLE_VIDEO_PARAM;
        // Constant QP has no rate to change.
        if (m_par.mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
            m_par.AsyncDepth = completed.AsyncDepth;
            return sts;
        }
        // m_par takes the new rate only if x265 accepts the change, so after a refusal the stored
        // parameters still describe the running encoder.
        if (mfxStatus changed = ChangeRateControl(completed); changed != MFX_ERR_NONE)
            return changed;
        m_par.AsyncDepth = completed.AsyncDepth;
    }
    ComputeBufferSize();
    return sts;
}

mfxStatus X265EncoderPlugin::ChangeRateControl(const mfxVideoParam& par)
{
    Param param(x265_param_alloc());
    if (!param)
        return MFX_ERR_MEMORY_ALLOC;
    // Starts from the running encoder's own parameters, so that only the rate control differs in
    // what x265 is asked to change.
    x265_encoder_parameters(m_encoder.get(), param.get());
    // The level was fixed when the encoder was opened, so a rate beyond its limits is refused
    // before x265 is asked.
    if (!RateFitsLevel(par, *param))
        return MFX_ERR_INCOMPATIBLE_VIDEO_PARAM;
    SetRateControl(par, *param);
    const int result = x265_encoder_reconfig(m_encoder.get(), param.get());
    if (result < 0)
        return MFX_ERR_INCOMPATIBLE_VIDEO_PARAM;
    // Copied even when x265 puts the change off: FeedPicture tries again with the rate in m_par,
    // so a later Reset simply replaces the one that waits.
    CopyRateControl(par.mfx, m_par.mfx);
    // x265 takes one change of rate at a time; a later one waits for the next picture.
    m_rateChangePending = result > 0;
    return MFX_ERR_NONE;
}

mfxStatus X265EncoderPlugin::GetVideoParam(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    const std::lock_guard lock(m_encoderLock);
    if (!m_initialized)
        return MFX_ERR_NOT_INITIALIZED;
    // The assignment below overwrites the whole record, so the caller's extension list is saved
    // and put back. A broken list is refused before anything is written.
    mfxExtBuffer** const ext = par->ExtParam;
    const mfxU16 extCount = par->NumExtParam;
    if (extCount && !ext)
        return MFX_ERR_NULL_PTR;
    *par = m_par;
    par->ExtParam = ext;
    par->NumExtParam = extCount;

    mfxInfoMFX& mfx = par->mfx;
    mfx.CodecProfile = MFX_PROFILE_HEVC_MAIN;
    mfx.CodecLevel = m_parameterSets.Level();
    mfx.GopOptFlag |= MFX_GOP_CLOSED;
    mfx.IdrInterval = 1;
    mfx.NumRefFrame = static_cast<mfxU16>(m_x265Param->maxNumReferences);
    mfx.NumSlice = static_cast<mfxU16>(std::max(1u, m_x265Param->maxSlices));
    const mfxU16 multiplier = std::max<mfxU16>(m_par.mfx.BRCParamMultiplier, 1);
    if (m_reportedMultiplier != multiplier) {
        // Larger units need smaller numbers: with a multiplier of 1 reported as 2, the scale is
        // 0.5 and 6000 is reported as 3000. Reset reverses this.
        const double scale = static_cast<double>(multiplier) / m_reportedMultiplier;
        mfx.BRCParamMultiplier = m_reportedMultiplier;
        if (mfx.RateControlMethod != MFX_RATECONTROL_CQP) {
            mfx.TargetKbps = static_cast<mfxU16>(mfx.TargetKbps * scale + 0.5);
            mfx.MaxKbps = static_cast<mfxU16>(mfx.MaxKbps * scale + 0.5);
            mfx.InitialDelayInKB = static_cast<mfxU16>(mfx.InitialDelayInKB * scale + 0.5);
        }
    }
    mfx.BufferSizeInKB = m_reportedBufferKB;

    // The size in the header is checked before the write, because the cast relies on the buffer
    // really being a whole mfxExtCodingOption.
    if (auto* option = reinterpret_cast<mfxExtCodingOption*>(FindExtBuffer(*par, MFX_EXTBUFF_CODING_OPTION));
        option && option->Header.BufferSz == sizeof(mfxExtCodingOption))
        option->AUDelimiter = MFX_CODINGOPTION_OFF;
    return m_parameterSets.Export(*par);
}

mfxStatus X265EncoderPlugin::Close()
{
    {
        // The inner scope releases the encoder lock before the task lock is taken.
        const std::lock_guard lock(m_encoderLock);
        if (!m_initialized)
            return MFX_ERR_NOT_INITIALIZED;
        CloseEncoder();
        m_initialized = false;
    }
    const std::lock_guard lock(m_taskLock);
    // Tasks not yet executed are dropped with their bytes. A later Execute or FreeResources with
    // such a handle finds nothing and returns MFX_ERR_UNDEFINED_BEHAVIOR.
    m_tasks.clear();
    return MFX_ERR_NONE;
}

mfxStatus X265EncoderPlugin::EncodeFrameSubmit(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface,
                                               mfxBitstream* bs, mfxThreadTask* task)
{
    if (!bs || !task)
        return MFX_ERR_NULL_PTR;
    *task = nullptr;
    const std::lock_guard lock(m_encoderLock);
    if (!m_initialized)
        return MFX_ERR_NOT_INITIALIZED;
    if (!bs->Data)
        return MFX_ERR_NULL_PTR;
    // Written as a subtraction so that the sum of offset and length cannot overflow. It must
    // precede FreeRoom, which relies on it.
    if (bs->DataOffset > bs->MaxLength || bs->DataLength > bs->MaxLength - bs->DataOffset)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    // Room for the largest access unit; the buffer that GetVideoParam reports may be larger still, for the
    // rate control's sake, and may grow with a new rate after the application made its bitstreams.
    if (FreeRoom(*bs) < MaxAccessUnitSize(m_par.mfx.FrameInfo))
        return MFX_ERR_NOT_ENOUGH_BUFFER;

    // Everything about the bitstream is checked before encoding, because x265 hands out an access
    // unit once and a failure afterwards would lose it.
    x265_nal* nals = nullptr;
    uint32_t count = 0;
    x265_picture output;
    x265_picture_init(m_x265Param.get(), &output);
    // MFX_ERR_MORE_DATA leaves here too: x265 kept the picture or has nothing left, so there is no
    // task and the handle stays null.
    if (mfxStatus sts = Encode(ctrl, surface, nals, count, output); sts != MFX_ERR_NONE)
        return sts;

    // The NAL units lie in x265's memory and last only until the next encode call, so they are
    // copied while the encoder lock is still held.
    std::unique_ptr<Task> made = MakeTask(bs, nals, count, output);
    if (!made)
        return MFX_ERR_MEMORY_ALLOC;
    const std::lock_guard taskLock(m_taskLock);
    try {
        // The list holds pointers, so the address given out as the handle stays the same while
        // other tasks come and go.
        m_tasks.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    *task = m_tasks.back().get();
    return MFX_ERR_NONE;
}

mfxStatus X265EncoderPlugin::Encode(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface, x265_nal*& nals,
                                    uint32_t& count, x265_picture& output)
{
    if (surface) {
        const mfxFrameInfo& fi = m_par.mfx.FrameInfo;
        if (surface->Info.Width < fi.CropX + fi.CropW || surface->Info.Height < fi.CropY + fi.CropH)
            return MFX_ERR_INVALID_VIDEO_PARAM;
        // Once draining has begun, x265 takes no more pictures, so the application must go on with
        // null surfaces until it gets MFX_ERR_MORE_DATA.
        if (m_draining && !m_drained)
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        // After a drain a new stream begins.
        if (m_drained) {
            if (mfxStatus sts = OpenEncoder(); sts != MFX_ERR_NONE) {
                // No encoder is left after this failure, so later calls must report that the
                // plug-in is not initialized instead of using a null pointer.
                m_initialized = false;
                return sts;
            }
        }

        // Locking fills the plane pointers into this copy and leaves the application's surface as
        // it was. The allocator is asked only when the surface has no luma pointer but does have a
        // memory id.
        mfxFrameData data = surface->Data;
        const bool lockFrame = !data.Y && data.MemId && m_hasCore && m_core.FrameAllocator.Lock;
        if (lockFrame) {
            if (m_core.FrameAllocator.Lock(m_core.FrameAllocator.pthis, data.MemId, &data) != MFX_ERR_NONE)
                return MFX_ERR_LOCK_MEMORY;
        }
        const mfxStatus sts = FeedPicture(ctrl, data, nals, count, output);
        // The frame can be released at once, whatever the result, because x265 copies the picture
        // during the encode call.
        if (lockFrame)
            m_core.FrameAllocator.Unlock(m_core.FrameAllocator.pthis, data.MemId, &data);
        return sts;
    }

    // A null surface drains the encoder, one access unit a call.
    if (!m_fedPicture || m_drained)
        return MFX_ERR_MORE_DATA;
    m_draining = true;
    const int result = x265_encoder_encode(m_encoder.get(), &nals, &count, nullptr, &output);
    if (result < 0)
        return EncodeFailure();
    if (result == 0) {
        // A result of 0 while flushing means that no pictures are left. Further null surfaces then
        // return early, and the next real one opens a new encoder.
        m_drained = true;
        return MFX_ERR_MORE_DATA;
    }
    return MFX_ERR_NONE;
}

mfxStatus X265EncoderPlugin::FeedPicture(mfxEncodeCtrl* ctrl, const mfxFrameData& data, x265_nal*& nals,
                                         uint32_t& count, x265_picture& output)
{
    const mfxFrameInfo& fi = m_par.mfx.FrameInfo;
    if (!data.Y || !data.UV)
        return MFX_ERR_NULL_PTR;
    const size_t pitch = PitchOf(data);
    // Each row must reach the right edge of the crop rectangle, or reading one would run into the
    // next.
    if (pitch < static_cast<size_t>(fi.CropX + fi.CropW))
        return MFX_ERR_UNDEFINED_BEHAVIOR;

    // x265 takes planar chroma: split the interleaved plane.
    const int chromaWidth = fi.CropW / 2;
    const int chromaHeight = fi.CropH / 2;
    const size_t chromaSize = static_cast<size_t>(chromaWidth) * chromaHeight;
    try {
        m_chromaU.resize(chromaSize);
        m_chromaV.resize(chromaSize);
    } catch (const std::bad_alloc&) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    // Chroma has half the rows, but each U and V pair takes two bytes for two luma columns, so
    // CropY is halved and CropX is not. With a pitch of 2048, CropX 16 and CropY 8, the offset is
    // 4 * 2048 + 16 = 8208.
    SplitChroma(data.UV + static_cast<size_t>(fi.CropY / 2) * pitch + fi.CropX, pitch, m_chromaU.data(),
                m_chromaV.data(), chromaWidth, chromaHeight);

    x265_picture input;
    x265_picture_init(m_x265Param.get(), &input);
    input.planes[0] = data.Y + static_cast<size_t>(fi.CropY) * pitch + fi.CropX;
    input.planes[1] = m_chromaU.data();
    input.planes[2] = m_chromaV.data();
    input.stride[0] = static_cast<int>(pitch);
    input.stride[1] = input.stride[2] = chromaWidth;
    input.bitDepth = 8;
    input.colorSpace = X265_CSP_I420;
    // x265 gets a running number instead of the application's time stamp, which may be unknown or
    // repeated and so could not serve as a key.
    input.pts = m_nextPts;
    if (ctrl && (ctrl->FrameType & (MFX_FRAMETYPE_IDR | MFX_FRAMETYPE_I)))
        input.sliceType = X265_TYPE_IDR;

    // Tries a postponed rate change again before this picture goes in. If the parameters cannot be
    // allocated, the flag stays set and the next picture tries once more.
    if (m_rateChangePending) {
        Param param(x265_param_alloc());
        if (param) {
            x265_encoder_parameters(m_encoder.get(), param.get());
            SetRateControl(m_par, *param);
            m_rateChangePending = x265_encoder_reconfig(m_encoder.get(), param.get()) > 0;
        }
    }
    try {
        // Recorded before the encode call, since x265 may return this very picture from it.
        m_timeStamps[m_nextPts] = data.TimeStamp;
        m_inputOrder.push_back(data.TimeStamp);
    } catch (const std::bad_alloc&) {
        // If the queue could not grow, the map entry goes as well, so that neither keeps a picture
        // that x265 never got.
        m_timeStamps.erase(m_nextPts);
        return MFX_ERR_MEMORY_ALLOC;
    }
    ++m_nextPts;
    m_fedPicture = true;
    const int result = x265_encoder_encode(m_encoder.get(), &nals, &count, &input, &output);
    if (result < 0)
        return EncodeFailure();
    return result == 0 ? MFX_ERR_MORE_DATA : MFX_ERR_NONE;
}

std::unique_ptr<X265EncoderPlugin::Task> X265EncoderPlugin::MakeTask(mfxBitstream* bs, const x265_nal* nals,
                                                                     uint32_t count,
                                                                     const x265_picture& output)
{
    std::unique_ptr<Task> task(new (std::nothrow) Task);
    if (!task)
        return nullptr;
    task->bitstream = bs;
    size_t size = 0;
    for (uint32_t i = 0; i < count; ++i)
        size += nals[i].sizeBytes;
    try {
        // Reserving the full size puts the only large allocation inside the try block; the inserts
        // below then stay within the capacity.
        task->accessUnit.reserve(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        task->accessUnit.insert(task->accessUnit.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
    task->frameType = FrameTypeOf(output.sliceType);

    task->timeStamp = static_cast<mfxU64>(MFX_TIMESTAMP_UNKNOWN);
    // Pictures come out in another order than they went in, so the time stamp is looked up by
    // number. Erasing it keeps the map down to the pictures still inside the encoder.
    if (auto found = m_timeStamps.find(output.pts); found != m_timeStamps.end()) {
        task->timeStamp = found->second;
        m_timeStamps.erase(found);
    }
    // Access units leave in decoding order: the n-th takes the time of the n-th frame that came, less the
    // pictures that reordering holds back.
    task->decodeTimeStamp = MFX_TIMESTAMP_UNKNOWN;
    if (!m_inputOrder.empty()) {
        const mfxU64 stamp = m_inputOrder.front();
        m_inputOrder.pop_front();
        const mfxFrameInfo& fi = m_par.mfx.FrameInfo;
        // The number of frames by which decoding must run ahead of display: none without B
        // pictures, one with plain B pictures, two when B pictures refer to other B pictures.
        const int held = m_x265Param->bframes == 0                            ? 0
                         : m_x265Param->bBPyramid && m_x265Param->bframes > 1 ? 2
                                                                              : 1;
        if (stamp != static_cast<mfxU64>(MFX_TIMESTAMP_UNKNOWN))
            task->decodeTimeStamp =
                static_cast<mfxI64>(stamp) - held * 90000ll * fi.FrameRateExtD / fi.FrameRateExtN;
    }
    return task;
}

mfxStatus X265EncoderPlugin::Execute(mfxThreadTask task, mfxU32, mfxU32)
{
    if (!task)
        return MFX_ERR_NULL_PTR;
    const std::lock_guard lock(m_taskLock);
    // The handle is compared with the listed tasks and not dereferenced, so an outdated one is
    // refused. The lock is held through the copy, so that FreeResources cannot destroy the task
    // meanwhile.
    const auto found =
        std::find_if(m_tasks.begin(), m_tasks.end(), [task](const auto& t) { return t.get() == task; });
    if (found == m_tasks.end())
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    Task& t = **found;
    mfxBitstream& bs = *t.bitstream;
    if (!bs.Data)
        return MFX_ERR_NULL_PTR;
    // Checked again although EncodeFrameSubmit did so, because the bitstream belongs to the
    // application and its contents may have changed since, for instance through another task that
    // appended to it.
    if (bs.DataOffset > bs.MaxLength || bs.DataLength > bs.MaxLength - bs.DataOffset)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    if (FreeRoom(bs) < t.accessUnit.size())
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    std::memcpy(bs.Data + bs.DataOffset + bs.DataLength, t.accessUnit.data(), t.accessUnit.size());
    bs.DataLength += static_cast<mfxU32>(t.accessUnit.size());
    bs.TimeStamp = t.timeStamp;
    bs.DecodeTimeStamp = t.decodeTimeStamp;
    bs.FrameType = t.frameType;
    bs.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    // A repeated call for the same task then appends no bytes. The task itself stays listed until
    // FreeResources.
    t.accessUnit.clear();
    return MFX_TASK_DONE;
}

mfxStatus X265EncoderPlugin::FreeResources(mfxThreadTask task, mfxStatus)
{
    if (!task)
        return MFX_ERR_NULL_PTR;
    const std::lock_guard lock(m_taskLock);
    const auto found =
        std::find_if(m_tasks.begin(), m_tasks.end(), [task](const auto& t) { return t.get() == task; });
    if (found == m_tasks.end())
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    // Destroys the task whatever status the SDK passes, so a task that failed or never ran is
    // freed too.
    m_tasks.erase(found);
    return MFX_ERR_NONE;
}

}  // namespace x265plugin
