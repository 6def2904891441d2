/*
 * Converts frames in system memory to NV12 and changes the frame rate by dropping or repeating
 * pictures. Supports() judges the parameters: Query clears fields that it refuses, while
 * QueryIOSurf, Init and Reset fail. Init and Reset keep a copy of the parameters and reduce the
 * two rates to a whole part and a fraction, from which RunFrameVPPAsync takes the number of
 * outputs of each new input. The calling thread checks, counts and stamps under m_Mutex; the
 * conversion itself runs in a task of the session's scheduler.
 */
#include "platform/mfx/runtime/vpp.h"

#include <numeric>

#include "platform/mfx/runtime/convert.h"
#include "platform/mfx/runtime/frame_memory.h"
#include "platform/mfx/runtime/mapped_surface.h"
#include "platform/mfx/runtime/session.h"

namespace mfx_runtime {
namespace {

constexpr mfxU16 SYSTEM_MEMORY = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;

bool RectangleFits(const mfxFrameInfo& info)
{
    // The 16-bit fields are added as int, so a sum cannot wrap: CropX 65535 with CropW 2 gives
    // 65537 and is refused. An empty crop is refused too, not read as the whole frame.
    return info.Width && info.Height && info.CropW && info.CropH && info.CropX + info.CropW <= info.Width &&
           info.CropY + info.CropH <= info.Height;
}

bool RateGiven(const mfxFrameInfo& info)
{
    return info.FrameRateExtN && info.FrameRateExtD;
}

// Whether the parameters ask only for what this stage does. With `out`, the fields that it cannot do are
// cleared there.
bool Supports(const mfxVideoParam& par, mfxVideoParam* out)
{
    bool supported = true;
    auto refuse = [&](auto* field) {
        supported = false;
        if (field)
            *field = {};
    };
    const mfxFrameInfo& in = par.vpp.In;
    const mfxFrameInfo& to = par.vpp.Out;
    if (par.IOPattern != SYSTEM_MEMORY)
        refuse(out ? &out->IOPattern : nullptr);
    if (par.Protected)
        refuse(out ? &out->Protected : nullptr);
    if (!CanConvertToNV12(in.FourCC))
        refuse(out ? &out->vpp.In.FourCC : nullptr);
    if (to.FourCC != MFX_FOURCC_NV12)
        refuse(out ? &out->vpp.Out.FourCC : nullptr);
    if (in.Shift || to.Shift)
        refuse(out ? &out->vpp.Out.Shift : nullptr);
    if (!RectangleFits(in))
        refuse(out ? &out->vpp.In.CropW : nullptr);
    if (!RectangleFits(to) || in.CropW != to.CropW || in.CropH != to.CropH)
        refuse(out ? &out->vpp.Out.CropW : nullptr);
    // Fields are never made into frames nor frames into fields; an unknown structure is either.
    if (in.PicStruct && to.PicStruct && in.PicStruct != to.PicStruct)
        refuse(out ? &out->vpp.Out.PicStruct : nullptr);
    // The rates must be complete on both sides or zero throughout: 30/1 to 24/1 passes, as does
    // 0/0 to 0/0, but 30/1 to 0/0 is refused. SetRates relies on this when it looks at the input
    // rate alone.
    const bool bothRates = RateGiven(in) && RateGiven(to);
    const bool noRates = !in.FrameRateExtN && !in.FrameRateExtD && !to.FrameRateExtN && !to.FrameRateExtD;
    if (!bothRates && !noRates)
        refuse(out ? &out->vpp.Out.FrameRateExtN : nullptr);
    if (par.NumExtParam && !par.ExtParam)
        supported = false;
    for (mfxU16 i = 0; par.ExtParam && i < par.NumExtParam; ++i) {
        // Told which algorithms not to use, a stage that uses none has nothing to leave out.
        if (!par.ExtParam[i] || par.ExtParam[i]->BufferId != MFX_EXTBUFF_VPP_DONOTUSE)
            supported = false;
    }
    return supported;
}

}  // namespace

bool Vpp::IsInitialized()
{
    std::lock_guard lock(m_Mutex);
    return m_Initialized;
}

mfxStatus Vpp::Query(mfxVideoParam* in, mfxVideoParam* out)
{
    if (!out)
        return MFX_ERR_NULL_PTR;
    if (!in) {
        // The fields that a caller may set.
        mfxExtBuffer** extParam = out->ExtParam;
        const mfxU16 numExtParam = out->NumExtParam;
        *out = {};
        out->ExtParam = extParam;
        out->NumExtParam = numExtParam;
        out->AsyncDepth = out->IOPattern = 1;
        for (mfxFrameInfo* info : {&out->vpp.In, &out->vpp.Out}) {
            info->FourCC = 1;
            info->Width = info->Height = info->CropX = info->CropY = info->CropW = info->CropH = 1;
            info->FrameRateExtN = info->FrameRateExtD = 1;
            info->AspectRatioW = info->AspectRatioH = info->PicStruct = info->ChromaFormat = 1;
        }
        return MFX_ERR_NONE;
    }
    // A copy, since `in` and `out` may be the same structure. Supports() also compares fields with
    // each other, so it must read values that its own clearing of `out` does not touch.
    const mfxVideoParam source = *in;
    mfxExtBuffer** extParam = out->ExtParam;
    const mfxU16 numExtParam = out->NumExtParam;
    *out = source;
    out->ExtParam = extParam;
    out->NumExtParam = numExtParam;
    return Supports(source, out) ? MFX_ERR_NONE : MFX_ERR_UNSUPPORTED;
}

mfxStatus Vpp::QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest request[2])
{
    if (!par || !request)
        return MFX_ERR_NULL_PTR;
    if (!Supports(*par, nullptr))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    const mfxU16 inFlight = par->AsyncDepth ? par->AsyncDepth : 1;
    request[0] = {};
    request[0].Info = par->vpp.In;
    request[0].Type = MFX_MEMTYPE_FROM_VPPIN | MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY;
    request[0].NumFrameMin = 1;
    request[0].NumFrameSuggested = static_cast<mfxU16>(inFlight + 1);
    request[1] = request[0];
    request[1].Info = par->vpp.Out;
    request[1].Type = MFX_MEMTYPE_FROM_VPPOUT | MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY;
    return MFX_ERR_NONE;
}

void Vpp::SetRates()
{
    const mfxFrameInfo& in = m_Par.vpp.In;
    const mfxFrameInfo& out = m_Par.vpp.Out;
    mfxU64 p = 1, q = 1;
    if (RateGiven(in)) {
        // Outputs per input are the output rate over the input rate. From 30/1 to 24/1, p = 24 and
        // q = 30 reduce by 6 to 4/5, so m_Whole is 0, m_Fraction 4 and m_Unit 5. A product of two
        // 32-bit values fits in 64 bits, and q is not zero because both rates were given.
        p = static_cast<mfxU64>(out.FrameRateExtN) * in.FrameRateExtD;
        q = static_cast<mfxU64>(out.FrameRateExtD) * in.FrameRateExtN;
        const mfxU64 divisor = std::gcd(p, q);
        p /= divisor;
        q /= divisor;
    }
    m_Whole = p / q;
    m_Fraction = p % q;
    m_Unit = q;
    // ceil(0) outputs before the first input: the remainder starts just below one unit.
    m_Remainder = q - 1;
    m_OutputsLeft = m_OutputIndex = 0;
    m_FramesIn = m_FramesOut = 0;
}

mfxU64 Vpp::TakeInput()
{
    mfxU64 outputs = m_Whole;
    // Asks whether m_Remainder + m_Fraction reaches m_Unit, without a sum that could overflow; the
    // remainder stays below m_Unit. At 4/5 it starts at 4 and goes 3, 2, 1, 0, 4, so five inputs
    // give 1, 1, 1, 1, 0 outputs. At 5/2 the inputs give 3, 2, 3, 2.
    if (m_Remainder >= m_Unit - m_Fraction) {
        m_Remainder -= m_Unit - m_Fraction;
        ++outputs;
    } else {
        m_Remainder += m_Fraction;
    }
    return outputs;
}

mfxStatus Vpp::Init(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (m_Initialized)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    if (!Supports(*par, nullptr))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    m_Par = *par;
    // The buffer array belongs to the caller and may be gone after this call, so no pointer to it
    // is kept.
    m_Par.ExtParam = nullptr;
    m_Par.NumExtParam = 0;
    SetRates();
    m_Initialized = true;
    return MFX_ERR_NONE;
}

mfxStatus Vpp::Reset(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    if (!Supports(*par, nullptr))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    // The new parameters are checked first, so a refused Reset leaves the running state alone.
    // Holding m_Mutex during the wait keeps RunFrameVPPAsync from submitting more; the task's
    // lambdas must therefore not lock it.
    const auto scheduler = m_Session.UseScheduler();
    scheduler->WaitForComponent(this);
    scheduler->ForgetFailures(this);
    m_Par = *par;
    m_Par.ExtParam = nullptr;
    m_Par.NumExtParam = 0;
    SetRates();
    return MFX_ERR_NONE;
}

mfxStatus Vpp::Close()
{
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    const auto scheduler = m_Session.UseScheduler();
    scheduler->WaitForComponent(this);
    scheduler->ForgetFailures(this);
    m_Initialized = false;
    return MFX_ERR_NONE;
}

mfxStatus Vpp::GetVideoParam(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    mfxExtBuffer** extParam = par->ExtParam;
    const mfxU16 numExtParam = par->NumExtParam;
    *par = m_Par;
    par->ExtParam = extParam;
    par->NumExtParam = numExtParam;
    return MFX_ERR_NONE;
}

mfxStatus Vpp::GetVPPStat(mfxVPPStat* stat)
{
    if (!stat)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    *stat = {};
    // Outputs are counted at submission, so tasks still running are included.
    stat->NumFrame = m_FramesOut;
    return MFX_ERR_NONE;
}

mfxStatus Vpp::RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxSyncPoint* syncp)
{
    if (!syncp)
        return MFX_ERR_NULL_PTR;
    *syncp = nullptr;
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    // Nothing is ever held back, so there is nothing to drain.
    if (!in)
        return MFX_ERR_MORE_DATA;
    if (!out)
        return MFX_ERR_NULL_PTR;
    const mfxFrameInfo& from = in->Info;
    const mfxFrameInfo& to = out->Info;
    if (from.FourCC != m_Par.vpp.In.FourCC || to.FourCC != MFX_FOURCC_NV12 || !RectangleFits(from) ||
        !RectangleFits(to) || from.CropW != to.CropW || from.CropH != to.CropH)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    if ((!IsMapped(*in) && !in->Data.MemId) || (!IsMapped(*out) && !out->Data.MemId))
        return MFX_ERR_NULL_PTR;
    const auto scheduler = m_Session.UseScheduler();
    const mfxU16 inFlight = m_Par.AsyncDepth ? m_Par.AsyncDepth : 4;
    // Checked before TakeInput() moves the rate state, so the caller can repeat the same call
    // later without an input being counted twice.
    if (scheduler->PendingInComponent(this) >= inFlight)
        return MFX_WRN_DEVICE_BUSY;

    // Zero means that the previous input is spent and this is a new one. Otherwise the call is
    // taken as one more output of the same input: from 24 to 60 the first input returns
    // MFX_ERR_MORE_SURFACE twice, then MFX_ERR_NONE.
    if (m_OutputsLeft == 0) {
        ++m_FramesIn;
        m_OutputsLeft = TakeInput();
        m_OutputIndex = 0;
        if (m_OutputsLeft == 0)
            return MFX_ERR_MORE_DATA;  // this input is dropped
    }

    out->Data.TimeStamp = in->Data.TimeStamp;
    const mfxFrameInfo& rate = m_Par.vpp.Out;
    // Repeats are spaced by the output's frame duration in 90 kHz ticks: at 60/1 the second output
    // gets 1500 more than the input, the third 3000. Multiplying before dividing keeps 30000/1001
    // exact at 3003. An unknown time stamp is passed on unchanged.
    if (in->Data.TimeStamp != static_cast<mfxU64>(MFX_TIMESTAMP_UNKNOWN) && m_OutputIndex && RateGiven(rate))
        out->Data.TimeStamp += m_OutputIndex * 90000 * rate.FrameRateExtD / rate.FrameRateExtN;
    out->Data.FrameOrder = m_FramesOut;
    out->Info.PicStruct = from.PicStruct;
    // Taken before Submit, as the task may start at once, and given back in `finish` whatever
    // status it receives.
    IncreaseReference(&in->Data);
    IncreaseReference(&out->Data);
    TaskWork work;
    // A local reference keeps `this` out of the capture, so the task reads none of the members
    // that m_Mutex guards.
    Session& session = m_Session;
    work.execute = [&session, in, out](mfxU32, mfxU32) {
        MappedSurface source(session, *in), target(session, *out);
        if (source.Status() < MFX_ERR_NONE)
            return source.Status();
        if (target.Status() < MFX_ERR_NONE)
            return target.Status();
        return ConvertToNV12(source.View(), target.View());
    };
    work.finish = [in, out](mfxStatus) {
        DecreaseReference(&in->Data);
        DecreaseReference(&out->Data);
    };
    work.reads = {in};
    work.writes = {out};
    work.owner = &m_Session;
    work.component = this;
    *syncp = scheduler->Submit(std::move(work));
    ++m_FramesOut;
    ++m_OutputIndex;
    return --m_OutputsLeft ? MFX_ERR_MORE_SURFACE : MFX_ERR_NONE;
}

}  // namespace mfx_runtime
