/*
 * Moves pictures through the encoder on two threads. On the host thread EncodeFrame takes a free
 * bitstream, brings the picture into one of the core's surfaces if a conversion is needed, encodes
 * it and queues the bitstream. The delivery thread waits for the oldest queued bitstream, hands it
 * to the notifier and returns it to the pool, which is what GetFreeBitstream waits for. The lists
 * between them are touched under the lock, while the encoder state and the sticky error carry
 * stops and failures across. Stop joins the delivery thread before Close frees what it was using.
 */
#include "common/trace/trace.h"
#include "engine/core/base_encoder.h"
#include "engine/core/base_encoder_lock.h"
#include "engine/core/own_converter.h"
#include "engine/params/media_utils.h"
#include "engine/params/surface_lock.h"
#include "platform/mfx/status.h"

namespace {

// Comes to roughly 250 seconds or more before GetFreeBitstream gives up.
constexpr mfxU32 BITSTREAM_WAITS = 250000;  // of 1 ms
// The wait is bounded so that the delivery thread keeps coming back to look at the encoder state.
// JoinDeliveryThread can therefore be held up by about this long.
constexpr mfxU32 SYNC_WAIT_MS = 500;
constexpr int DELIVERY_STOPPED = 0xEDF;
// Lies outside the indexes that GetFreeSurfaceIndex hands out, which end at 254.
constexpr BYTE NO_SURFACE = 255;

mfxStatus StoppedStatus(int state)
{
    return state == ENCODER_STATE_STOPPED ? MFX_ERR_STOPPED : MFX_ERR_ABORTED;
}

}  // namespace

// Finds a surface but does not reserve it: it counts as free until the SDK raises its lock count.
// Two threads submitting at once could be given the same one.
BYTE CBaseEncoder::GetFreeSurfaceIndex() const
{
    if (!m_pSurfaces) {
        return NO_SURFACE;
    }
    // With 300 surfaces, count is 255 and only indexes 0 to 254 are searched, so an index never
    // equals NO_SURFACE.
    const mfxU16 count = m_nSurfaces < NO_SURFACE ? m_nSurfaces : NO_SURFACE;
    for (mfxU16 i = 0; i < count; ++i) {
        if (SurfaceLockCount(*m_pSurfaces[i]) == 0) {
            return static_cast<BYTE>(i);
        }
    }
    return NO_SURFACE;
}

// Polls until the SDK unlocks a surface or the state leaves RUNNING. *pIndex may be used only when
// the result is MFX_ERR_NONE.
mfxStatus CBaseEncoder::WaitForFreeSurface(BYTE* pIndex)
{
    BYTE index;
    while ((index = GetFreeSurfaceIndex()) == NO_SURFACE && m_EncoderState == ENCODER_STATE_RUNNING) {
        Sleep(1);
    }
    *pIndex = index;
    const int state = m_EncoderState;
    return state == ENCODER_STATE_RUNNING ? MFX_ERR_NONE : StoppedStatus(state);
}

// With BufferSizeInKB 500 and multiplier 0, the size is 500 * 1 * 1000 = 500000 bytes. When the
// encoder gave no size, four bytes per pixel are taken: 1920 x 1088 gives 8355840.
mfxU32 CBaseEncoder::BitstreamSize() const
{
    const mfxInfoMFX& mfx = m_EncoderParams.mfx;
    if (mfx.BufferSizeInKB != 0) {
        const mfxU32 multiplier = mfx.BRCParamMultiplier ? mfx.BRCParamMultiplier : 1;
        return mfx.BufferSizeInKB * multiplier * 1000;
    }
    return static_cast<mfxU32>(mfx.FrameInfo.Width) * mfx.FrameInfo.Height * 4;
}

// Polls the pool until it yields a bitstream, a flush begins, an error is recorded or the waits
// run out. The lock ends with the inner block, before the sleep, because the delivery thread needs
// it to give bitstreams back.
mfxStatus CBaseEncoder::GetFreeBitstream(BitstreamItem** ppItem, mfxU32 size)
{
    *ppItem = nullptr;
    for (mfxU32 waits = 0; !m_bFlushing && m_StickyError == MFX_ERR_NONE;) {
        {
            Lock lock(this);
            BitstreamItem* item = nullptr;
            const mfxStatus sts = m_BitstreamPool.Get(&item, size);
            if (item) {
                *ppItem = item;
                break;
            }
            // Waiting helps only while some bitstream is out and will come back.
            if (sts == MFX_ERR_MEMORY_ALLOC && m_SubmittedBitstreams.empty()) {
                return MFX_ERR_MEMORY_ALLOC;
            }
        }
        if (++waits >= BITSTREAM_WAITS) {
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        }
        Sleep(1);
    }
    // An error or a flush may arrive just after a bitstream was taken. *ppItem is then set
    // although the status is not MFX_ERR_NONE, and the caller has to release it.
    if (const mfxStatus sticky = m_StickyError; sticky != MFX_ERR_NONE) {
        return sticky;
    }
    return m_bFlushing ? MFX_ERR_STOPPED : MFX_ERR_NONE;
}

mfxStatus CBaseEncoder::ReleaseBitstream(BitstreamItem* pItem)
{
    if (!pItem) {
        return MFX_ERR_NULL_PTR;
    }
    Lock lock(this);
    m_BitstreamPool.Release(pItem);
    return MFX_ERR_NONE;
}

// Bitstreams must be queued in the order they were encoded, as the delivery thread takes them from
// the front.
void CBaseEncoder::Submit(BitstreamItem* pItem)
{
    Lock lock(this);
    m_SubmittedBitstreams.push_back(pItem);
}

// Retries while the device is busy and the core is running. If the core stops meanwhile, the busy
// warning is returned and the caller releases the bitstream. A null surface asks the encoder for
// the pictures it still holds.
mfxStatus CBaseEncoder::EncodeSurface(mfxFrameSurface1* pSurface, BitstreamItem* pItem)
{
    mfxStatus sts;
    while ((sts = m_pmfxENC->EncodeFrameAsync(nullptr, pSurface, pItem->pBitstream, pItem->pSyncPoint)) ==
               MFX_WRN_DEVICE_BUSY &&
           m_EncoderState == ENCODER_STATE_RUNNING) {
        Sleep(1);
    }
    // The encoder has accepted the picture in spite of this warning, so callers need to test for
    // MFX_ERR_NONE only.
    if (sts == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) {
        sts = MFX_ERR_NONE;
    }
    // Recorded before the bitstream is queued, so the delivery thread never sees a picture whose time stamp
    // it cannot place.
    if (pSurface && (sts == MFX_ERR_NONE || sts == MFX_ERR_MORE_DATA)) {
        Lock lock(this);
        // A notifier that never takes them (the stream-header extractor's) keeps only the newest.
        if (m_EncodedTimeStamps.size() >= PICTURES_IN_FLIGHT) {
            // At 128 entries the oldest goes before the new one is added, so the list never
            // outgrows the memory reserved for it.
            m_EncodedTimeStamps.erase(m_EncodedTimeStamps.begin());
        }
        m_EncodedTimeStamps.push_back(pSurface->Data.TimeStamp);
    }
    return sts;
}

void CBaseEncoder::TakeEncodedTimeStamps(std::vector<mfxU64>* pStamps)
{
    Lock lock(this);
    // Copied, so that both vectors keep their memory from one frame to the next.
    pStamps->assign(m_EncodedTimeStamps.begin(), m_EncodedTimeStamps.end());
    m_EncodedTimeStamps.clear();
}

mfxStatus CBaseEncoder::ConvertInto(mfxFrameSurface1* pSurface, mfxFrameSurface1* pOwn)
{
    if (!m_pConverter || !pSurface->Data.Y || !pOwn || !pOwn->Data.Y) {
        return MFX_ERR_NULL_PTR;
    }
    // The encoder returns the time stamp with the picture, and the engine finds the picture's time by it.
    pOwn->Data.TimeStamp = pSurface->Data.TimeStamp;
    return m_pConverter->ConvertFrame(pSurface, pOwn);
}

// Takes one of three routes: through the own converter, through the pre-processing stage, or
// straight to the encoder. The bitstream is taken before the picture is touched, and each one
// taken ends in either Submit or ReleaseBitstream. Callers should expect it to block, since it
// polls for surfaces, bitstreams and a busy device.
mfxStatus CBaseEncoder::EncodeFrame(IUnknown* pSample, mfxFrameSurface1* pSurface)
{
    if (!m_pmfxENC || !m_pVpp) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (const mfxStatus sticky = m_StickyError; sticky != MFX_ERR_NONE) {
        m_pVpp->Close();
        m_pmfxENC->Close();
        return sticky;
    }
    // A drain has no picture to convert, so it needs no surface and goes directly to the encoder
    // on the last route.
    const bool ownSurfaces = (m_bUseVpp || m_pConverter) && pSurface;
    BYTE index = NO_SURFACE;
    if (ownSurfaces) {
        if (const mfxStatus waited = WaitForFreeSurface(&index); waited != MFX_ERR_NONE) {
            return waited;
        }
    }
    if (const int state = m_EncoderState; state != ENCODER_STATE_RUNNING) {
        return StoppedStatus(state);
    }
    const mfxU32 size = BitstreamSize();
    BitstreamItem* item = nullptr;
    mfxStatus sts = GetFreeBitstream(&item, size);
    if (sts != MFX_ERR_NONE) {
        if (item) {
            ReleaseBitstream(item);
        }
        return sts;
    }
    mfxFrameSurface1* own = ownSurfaces ? m_pSurfaces[index] : nullptr;

    if (ownSurfaces && m_pConverter) {
        sts = ConvertInto(pSurface, own);
        if (sts == MFX_ERR_NONE) {
            sts = EncodeSurface(own, item);
        }
    } else if (ownSurfaces) {
        mfxSyncPoint stageSync = nullptr;
        // Captures own by reference, so after own is set to another surface the next call writes
        // there.
        auto runStage = [&] {
            mfxStatus stage;
            while ((stage = m_pVpp->RunFrameVPPAsync(pSurface, own, nullptr, &stageSync)) ==
                       MFX_WRN_DEVICE_BUSY &&
                   m_EncoderState != ENCODER_STATE_STOPPED) {
                Sleep(1);
            }
            return stage;
        };
        sts = runStage();
        if (sts == MFX_ERR_NONE || sts == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM) {
            sts = EncodeSurface(own, item);
        } else if (sts == MFX_ERR_MORE_SURFACE) {
            // Several outputs for this input: each goes to the encoder. An encoder that keeps a picture for
            // its look-ahead (MFX_ERR_MORE_DATA) leaves the bitstream for the next one; errors alone end the
            // cycle.
            for (;;) {
                // Doubling the frame rate shows the cycle: the first run returns
                // MFX_ERR_MORE_SURFACE, its output is encoded here and submitted, and a second run
                // with the same input returns MFX_ERR_NONE. That last output is encoded below and
                // its bitstream is submitted after the branch.
                sts = EncodeSurface(own, item);
                if (sts == MFX_ERR_NONE) {
                    Submit(item);
                    item = nullptr;
                    sts = GetFreeBitstream(&item, size);
                } else if (sts == MFX_ERR_MORE_DATA) {
                    sts = MFX_ERR_NONE;
                } else {
                    break;
                }
                if (sts == MFX_ERR_NONE) {
                    // The encoder may still be reading the previous surface, so the next output
                    // needs another free one.
                    sts = WaitForFreeSurface(&index);
                }
                if (sts != MFX_ERR_NONE) {
                    break;
                }
                own = m_pSurfaces[index];
                sts = runStage();
                // A warning that comes with a sync point still produced an output, which has to be
                // encoded.
                if (sts > MFX_ERR_NONE && stageSync) {
                    sts = MFX_ERR_NONE;
                }
                if (sts == MFX_ERR_MORE_SURFACE) {
                    continue;
                }
                if (sts == MFX_ERR_NONE) {
                    sts = EncodeSurface(own, item);
                }
                break;
            }
        }
        // MFX_ERR_MORE_DATA: the stage holds the frame (or dropped it); the encoder has nothing to take.
    } else {
        sts = EncodeSurface(pSurface, item);
    }

    // The item is null if the cycle above submitted one and got no replacement. With
    // MFX_ERR_MORE_DATA the encoder kept the picture but wrote nothing, so the unused bitstream
    // goes back to the pool.
    if (item) {
        if (sts == MFX_ERR_NONE) {
            Submit(item);
        } else {
            ReleaseBitstream(item);
        }
    }

    if (pSurface) {
        // The SDK still reads the caller's pixels, so the sample gets a reference and the surface
        // record passes to the core. The delivery thread frees both once the lock count is 0, or
        // Close does.
        if (SurfaceLockCount(*pSurface) != 0 && !m_bExternalSurfaces && pSample) {
            pSample->AddRef();
            Lock lock(this);
            m_HeldInputs.push_back({pSample, pSurface});
            m_bInputHeld = 1;
        }
        return sts;
    }
    // On a drain this status means that the encoder has nothing left, so only the queued
    // bitstreams remain to be delivered. MFX_ERR_NONE means that one more came out, and the caller
    // drains again.
    if (sts == MFX_ERR_MORE_DATA) {
        for (;;) {
            {
                Lock lock(this);
                if (m_SubmittedBitstreams.empty()) {
                    break;
                }
            }
            if (m_EncoderState != ENCODER_STATE_RUNNING) {
                break;
            }
            Sleep(1);
        }
    }
    return sts;
}

// Frees at most one entry per call and returns at once, because erase invalidates the iterator.
// The caller holds the lock.
void CBaseEncoder::ReleaseFirstHeldInput(bool onlyUnlocked)
{
    for (auto it = m_HeldInputs.begin(); it != m_HeldInputs.end(); ++it) {
        if (!onlyUnlocked || SurfaceLockCount(*it->pSurface) == 0) {
            delete it->pSurface;
            it->pSample->Release();
            m_HeldInputs.erase(it);
            return;
        }
    }
}

// Runs until the state leaves RUNNING. The status of one pass carries into the next, so an
// unfinished bitstream is waited for again.
int CBaseEncoder::DeliverNextFrame()
{
    mfxStatus sts = MFX_ERR_NONE;
    while (m_EncoderState == ENCODER_STATE_RUNNING) {
        BitstreamItem* item = nullptr;
        {
            Lock lock(this);
            ReleaseFirstHeldInput(true);
            if (!m_SubmittedBitstreams.empty()) {
                // The item stays in the list while it is being delivered, so a drain that waits
                // for an empty list waits for this one too. It remains valid outside the lock
                // because Close, the other place that empties the list, runs after this thread has
                // been joined.
                item = m_SubmittedBitstreams.front();
            }
        }
        if (item) {
            if (sts == MFX_ERR_NONE || sts == MFX_WRN_IN_EXECUTION || sts == MFX_ERR_MORE_DATA) {
                sts = m_Session.SyncOperation(*item->pSyncPoint, SYNC_WAIT_MS);
            }
            bool failed = (sts != MFX_ERR_NONE && sts != MFX_WRN_IN_EXECUTION && sts != MFX_ERR_MORE_DATA) ||
                          m_EncoderState != ENCODER_STATE_RUNNING;
            bool recycle = false;
            if (!failed && sts == MFX_ERR_NONE) {
                const int answer = m_pNotifier ? m_pNotifier->NotifyBitstream(item->pBitstream) : 0;
                if (answer == 0) {
                    recycle = true;
                } else if (answer == 1) {
                    // The notifier could not take it yet: the item stays at the front and is
                    // offered again after a short sleep.
                    sts = MFX_WRN_IN_EXECUTION;
                } else {
                    sts = static_cast<mfxStatus>(answer);
                    failed = true;
                }
            } else if (!failed && sts == MFX_ERR_MORE_DATA) {
                recycle = true;
            }
            if (failed) {
                TracePrintf("\n   CBaseEncoder::DeliverNextFrame failure: sts=%s, encState=%s",
                            GetMfxStatusName(sts), GetEncoderStateName(m_EncoderState));
                mfxStatus expected = MFX_ERR_NONE;
                // Both exchanges replace only the normal value. An earlier error is kept, and a
                // STOPPED set by JoinDeliveryThread is not turned into FAILED.
                m_StickyError.compare_exchange_strong(expected, sts);
                // A held input stays held: the SDK may still read its surface, and Close releases it.
                int running = ENCODER_STATE_RUNNING;
                m_EncoderState.compare_exchange_strong(running, ENCODER_STATE_FAILED);
                return 1;
            }
            if (recycle) {
                Lock lock(this);
                m_BitstreamPool.Release(item);
                m_SubmittedBitstreams.erase(m_SubmittedBitstreams.begin());
            }
        }
        if (!item || sts == MFX_WRN_IN_EXECUTION) {
            Sleep(1);
        }
    }
    return DELIVERY_STOPPED;
}

DWORD WINAPI CBaseEncoder::DeliveryThreadProc(void* pCore)
{
    if (!pCore) {
        return 1;
    }
    // The thread starts inside the core's lock; it takes the lock before its first pass.
    return static_cast<DWORD>(static_cast<CBaseEncoder*>(pCore)->DeliverNextFrame());
}

// The thread is joined before the lock is taken. Joining inside it would deadlock, as the delivery
// thread needs the lock to finish its pass.
mfxStatus CBaseEncoder::Stop()
{
    JoinDeliveryThread();
    Lock lock(this);
    Close();
    return MFX_ERR_NONE;
}

// Needs the lock held and the delivery thread ended. The stages close first, so that the SDK lets
// go of the surfaces and bitstreams before they are freed. Pointers and counts are reset on the
// way, which lets failure paths call it again.
mfxStatus CBaseEncoder::Close()
{
    if (m_pmfxENC) {
        m_pmfxENC->Close();
    }
    if (m_pVpp) {
        m_pVpp->Close();
    }
    for (const HeldInput& held : m_HeldInputs) {
        delete held.pSurface;
        held.pSample->Release();
    }
    m_HeldInputs.clear();
    m_BitstreamPool.ReleaseAll();
    m_SubmittedBitstreams.clear();
    m_EncodedTimeStamps.clear();
    if (m_pSurfaces) {
        for (mfxU16 i = 0; i < m_nSurfaces; ++i) {
            delete m_pSurfaces[i];
        }
        m_nSuggestedSurfaces = m_nSurfaces = 0;
        delete[] m_pSurfaces;
        m_pSurfaces = nullptr;
    }
    if (m_AllocResponse.NumFrameActual != 0) {
        MFXFrameAllocator* allocator = FrameAllocator();
        if (!allocator) {
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        }
        const mfxStatus sts = allocator->FreeFrames(&m_AllocResponse);
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
        // Cleared only after the frames were freed, so a later Close tries again if FreeFrames
        // failed.
        m_AllocResponse = {};
    }
    delete m_pConverter;
    m_pConverter = nullptr;
    m_bInitialized = 0;
    return MFX_ERR_NONE;
}
