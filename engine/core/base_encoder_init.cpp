/*
 * Configures the core for a stream and starts its delivery thread. Init and Reset both end the old
 * thread before taking the lock, then leave the work to InternalReset, which closes the previous
 * set-up, chooses between direct input, the pre-processing stage and the own converter, and opens
 * the encoder. The thread is created last and blocks on the lock until the caller has finished.
 * Init also clears the flush flag, the sticky error and the state, which Reset leaves as they
 * were.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "common/trace/trace.h"
#include "engine/core/base_encoder.h"
#include "engine/core/base_encoder_lock.h"
#include "engine/core/base_encoder_params.h"
#include "engine/core/own_converter.h"
#include "engine/params/media_utils.h"
#include "engine/preprocess/csc_plugin.h"

namespace {

// A 2560 x 1440 picture has 3686400 pixels and stays below; 3840 x 2160 has 8294400 and gets the
// shorter pre-processing queue.
constexpr mfxU32 LARGE_PICTURE_PIXELS = 4000000;

}  // namespace

using namespace core_setup;

// Must be called without the lock, which the delivery thread may be waiting for. The state is
// RUNNING again afterwards, but only if there was a thread to join.
void CBaseEncoder::JoinDeliveryThread()
{
    if (!m_hDeliveryThread) {
        return;
    }
    m_EncoderState = ENCODER_STATE_STOPPED;
    WaitForSingleObject(m_hDeliveryThread, INFINITE);
    CloseHandle(m_hDeliveryThread);
    m_EncoderState = ENCODER_STATE_RUNNING;
    m_hDeliveryThread = nullptr;
}

mfxStatus CBaseEncoder::Init(mfxVideoParam* pEnc, mfxVideoParam* pVpp, INotifier* pNotifier, BOOL bI420)
{
    JoinDeliveryThread();
    if (!pEnc) {
        return MFX_ERR_NULL_PTR;
    }
    if (!m_pmfxENC || !m_pVpp) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    Lock lock(this);
    // The delivery thread starts inside InternalReset and reads these first: a stopped state or an old error
    // would end it at once and leave a drain waiting for ever.
    m_bFlushing = 0;
    m_StickyError = MFX_ERR_NONE;
    m_EncoderState = ENCODER_STATE_RUNNING;
    const mfxStatus sts = InternalReset(pEnc, pVpp, bI420);
    if (sts != MFX_ERR_NONE) {
        // Some failures in InternalReset return without closing, so it is done here for all of
        // them. A repeated Close is harmless.
        Close();
    } else {
        // The new thread may exist already, but it cannot read this before the lock is released.
        m_pNotifier = pNotifier;
    }
    // On success InternalReset has written the encoder's actual values to *pEnc. The copy also
    // brings the caller's ExtParam, so the AVC list is attached again.
    m_EncoderParams = *pEnc;
    if (m_EncoderParams.mfx.CodecId == MFX_CODEC_AVC) {
        m_EncoderParams.ExtParam = &m_pEncoderExtParam;
        m_EncoderParams.NumExtParam = 1;
    }
    return sts;
}

mfxStatus CBaseEncoder::Reset(mfxVideoParam* pEnc, mfxVideoParam* pVpp, BOOL bI420)
{
    if (!m_pmfxENC) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (!pEnc) {
        return MFX_ERR_NULL_PTR;
    }
    const int state = m_EncoderState;
    JoinDeliveryThread();
    // Joining sets the state to RUNNING, so the former one is put back and a failure is not hidden
    // by a Reset.
    m_EncoderState = state;
    Lock lock(this);
    return InternalReset(pEnc, pVpp, bI420);
}

// Compares the whole frame description, so a difference in the crop or the frame rate counts as
// much as one in size or format.
BOOL CBaseEncoder::IsVppNeeded(const mfxVideoParam* pVpp) const
{
    return pVpp && std::memcmp(&pVpp->vpp.In, &pVpp->vpp.Out, sizeof(mfxFrameInfo)) != 0;
}

// Called with the lock held and no delivery thread running. On success *pEnc holds the encoder's
// actual parameters; pVpp is required even when no conversion follows.
mfxStatus CBaseEncoder::InternalReset(mfxVideoParam* pEnc, mfxVideoParam* pVpp, BOOL bI420)
{
    if (!pVpp) {
        return MFX_ERR_NULL_PTR;
    }
    // Close forgets the surface count that an engine stored for the direct route; the pool needs it.
    const mfxU16 storedSurfaces = m_nSuggestedSurfaces;
    Close();
    if (m_nSuggestedSurfaces == 0) {
        m_nSuggestedSurfaces = storedSurfaces;
    }
    mfxIMPL impl = 0;
    m_Session.QueryIMPL(&impl);
    pVpp->AsyncDepth = pEnc->AsyncDepth;
    m_EncoderParams = *pEnc;
    if (m_EncoderParams.mfx.CodecId == MFX_CODEC_AVC) {
        m_EncoderParams.ExtParam = &m_pEncoderExtParam;
        m_EncoderParams.NumExtParam = 1;
    }
    m_VppParams = *pVpp;
    const mfxU32 pixels = static_cast<mfxU32>(pEnc->mfx.FrameInfo.Width) * pEnc->mfx.FrameInfo.Height;

    mfxFrameInfo& in = m_VppParams.vpp.In;
    mfxFrameInfo& out = m_VppParams.vpp.Out;
    // Equal rates written differently must not force a conversion. For 30/1 and 30000/1000 both
    // products are 30000, so the output takes over 30/1 and the comparison below sees no
    // difference. The products are 64 bits wide because two 32-bit factors can overflow.
    if (in.FrameRateExtN != out.FrameRateExtN &&
        static_cast<uint64_t>(in.FrameRateExtD) * out.FrameRateExtN ==
            static_cast<uint64_t>(out.FrameRateExtD) * in.FrameRateExtN) {
        out.FrameRateExtN = in.FrameRateExtN;
        out.FrameRateExtD = in.FrameRateExtD;
    }

    m_bUseVpp = m_bUseConverter = 0;
    if (std::memcmp(&in, &out, sizeof(mfxFrameInfo)) != 0) {
        m_EncoderParams.mfx.FrameInfo = out;
        // An output that fills its surface, such as 1280 x 720, goes to the pre-processing stage.
        // One with padding, such as 1080 lines in a height of 1088, goes to the own converter.
        if (out.Width == out.CropW && out.Height == out.CropH) {
            m_bUseVpp = 1;
            m_VppParams.ExtParam = &m_pVppExtParam;
            m_VppParams.NumExtParam = 1;
            if (pixels > LARGE_PICTURE_PIXELS) {
                m_VppParams.AsyncDepth = 2;
            }
        } else {
            // The converter does not resize: a picture of another size would be written past the surfaces.
            if ((in.CropW & ~1) != out.CropW || (in.CropH & ~1) != out.CropH) {
                return MFX_ERR_INVALID_VIDEO_PARAM;
            }
            m_bUseConverter = 1;
        }
    }

    // Video memory only where a hardware session can reach the frames through a Direct3D allocator.
    const mfxIMPL base = MFX_IMPL_BASETYPE(impl);
    if ((base == MFX_IMPL_HARDWARE || base == MFX_IMPL_HARDWARE2) &&
        dynamic_cast<D3DFrameAllocator*>(m_pExternalAllocator)) {
        m_EncoderParams.IOPattern = MFX_IOPATTERN_IN_VIDEO_MEMORY;
        m_VppParams.IOPattern = MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_OUT_VIDEO_MEMORY;
    } else {
        m_EncoderParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
        m_VppParams.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    }

    if (m_bUseVpp || m_bUseConverter) {
        const mfxStatus sts = AllocateOwnSurfaces();
        if (sts != MFX_ERR_NONE) {
            return sts;
        }
    }

    // Encoder check, with the quantisers that Query may have changed put back.
    mfxExtCodingOption queryOption{};
    mfxExtBuffer* queryExt[1] = {&queryOption.Header};
    mfxVideoParam q{};
    q.mfx.CodecId = m_EncoderParams.mfx.CodecId;
    // Query expects the same extension buffers on its output as on its input, so the AVC option is
    // attached to q as well.
    if (q.mfx.CodecId == MFX_CODEC_AVC) {
        queryOption.Header.BufferId = MFX_EXTBUFF_CODING_OPTION;
        queryOption.Header.BufferSz = sizeof(queryOption);
        queryOption.AUDelimiter = MFX_CODINGOPTION_OFF;
        q.ExtParam = queryExt;
        q.NumExtParam = 1;
    }
    mfxStatus sts = m_pmfxENC->Query(&m_EncoderParams, &q);
    if (sts == MFX_WRN_PARTIAL_ACCELERATION) {
        m_bPartialAcceleration = 1;
    }
    if (IsAcceptedStatus(sts)) {
        sts = MFX_ERR_NONE;
    }
    if (q.mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
        q.mfx.QPI = m_EncoderParams.mfx.QPI;
        q.mfx.QPP = m_EncoderParams.mfx.QPP;
        q.mfx.QPB = m_EncoderParams.mfx.QPB;
    }
    if (sts != MFX_ERR_NONE) {
        Close();
        return sts;
    }
    // GopRefDist 1 means no B pictures, so nothing has to be reordered. The low-latency option
    // takes the place of the list used for Query.
    if (m_EncoderParams.AsyncDepth == 1 && m_EncoderParams.mfx.GopRefDist == 1) {
        q.ExtParam = &m_pLowLatencyExtParam;
        q.NumExtParam = 1;
    }

    sts = m_pmfxENC->Init(&q);
    if (sts != MFX_ERR_NONE) {
        TracePrintf("\nCBaseEncoder.InternalReset: m_pmfxENC->Init returned %s", GetMfxStatusName(sts));
    }
    if (sts == MFX_WRN_PARTIAL_ACCELERATION) {
        m_bPartialAcceleration = 1;
    }
    if (!IsAcceptedStatus(sts)) {
        Close();
        return sts;
    }
    if (q.mfx.RateControlMethod == MFX_RATECONTROL_VBR) {
        // The rates end where they began: a target of 4000 becomes 4010, then 4000 again, with an
        // encoder Reset after each step.
        for (int step : {10, -10}) {
            q.mfx.TargetKbps = static_cast<mfxU16>(q.mfx.TargetKbps + step);
            q.mfx.MaxKbps = static_cast<mfxU16>(q.mfx.MaxKbps + step);
            sts = m_pmfxENC->Reset(&q);
            if (!IsAcceptedStatus(sts)) {
                Close();
                return sts;
            }
        }
    }

    // GetVideoParam overwrites the whole block, so the caller's TargetUsage is saved and put back.
    const mfxU16 targetUsage = pEnc->mfx.TargetUsage;
    sts = m_pmfxENC->GetVideoParam(pEnc);
    pEnc->mfx.TargetUsage = targetUsage;
    if (sts != MFX_ERR_NONE) {
        Close();
        return sts;
    }

    if (m_bUseVpp) {
        if (m_pVpp->IsPluginChain()) {
            // The chain works in two steps: the first turns the input into NV12 and the second
            // does what SecondStageParams derives from the same settings.
            mfxVideoParam first = m_VppParams;
            first.vpp.Out.FourCC = MFX_FOURCC_NV12;
            mfxVideoParam second = SecondStageParams(m_VppParams);
            sts = m_pVpp->Init(&first, nullptr, &second);
            if (sts != MFX_ERR_NONE) {
                TracePrintf(
                    "\n      QSVE.InitializeColorConversion: User plugins not supported, so create my own "
                    "converter: m_pConverter=%p, sts=%d",
                    static_cast<void*>(m_pConverter), static_cast<int>(sts));
                // A chain that cannot be opened is not an error: the own converter takes over and
                // writes to the surfaces allocated above for either route.
                m_bUseVpp = 0;
                m_bUseConverter = 1;
                sts = MFX_ERR_NONE;
            }
        } else {
            sts = m_pVpp->Init(&m_VppParams, nullptr, nullptr);
            if (!IsAcceptedStatus(sts)) {
                Close();
                return sts;
            }
            sts = MFX_ERR_NONE;
        }
    }

    if (m_bUseConverter) {
        sts = InitializeColorConversion(&m_VppParams, FrameAllocator(), bI420);
        if (sts != MFX_ERR_NONE) {
            Close();
            return sts;
        }
    }

    if (m_nSuggestedSurfaces != 0 && m_nSuggestedSurfaces >= m_BitstreamPool.GetCount()) {
        m_BitstreamPool.SetMaxCount(m_nSuggestedSurfaces);
    }
    // Memory is reserved up front so that adding to these lists under the lock rarely has to
    // allocate.
    m_SubmittedBitstreams.reserve(m_BitstreamPool.GetMaxCount());
    m_HeldInputs.reserve(64);
    m_EncodedTimeStamps.reserve(PICTURES_IN_FLIGHT);

    m_hDeliveryThread = CreateThread(nullptr, 0, DeliveryThreadProc, this, 0, nullptr);
    if (!m_hDeliveryThread) {
        Close();
        return MFX_ERR_UNKNOWN;
    }
    // From here on, EncodeFrame keeps an input that the SDK still has locked.
    m_bExternalSurfaces = 0;
    m_bInitialized = 1;
    return MFX_ERR_NONE;
}
