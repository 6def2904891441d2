// The session's encoder forwards to the registered encoder plug-in: here a small one that keeps one frame
// back, so that the runtime's handling of held frames, tasks, statistics and draining shows.

#include <cstddef>  // the plug-in header needs NULL

#include <mfxplugin++.h>
#include <mfxvideo.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/platform/general_test_plugin.h"
#include "tests/platform/sdk_session.h"
#include "tests/platform/test_frames.h"

namespace {

// Writes "frame <n> value <first luma byte>" for each frame, one frame late.
class HoldingEncoder : public MFXEncoderPlugin {
public:
    // These are atomic, so a test can read them while another thread is calling the plug-in.
    std::atomic<int> resets{0}, codecCloses{0};
    std::atomic<bool> closed{false};
    // Number of the frame whose Execute reports a device failure. Frames count from 0, so -1
    // matches none.
    int failFrame = -1;

    mfxStatus PluginInit(mfxCoreInterface* core) override
    {
        // EncodeFrameSubmit and FreeResources change surface reference counts through this copy,
        // so PluginInit has to run before either.
        m_Core = MFXCoreInterface(*core);
        return MFX_ERR_NONE;
    }
    mfxStatus PluginClose() override
    {
        closed = true;
        return MFX_ERR_NONE;
    }
    // Neither Query nor Init here looks at the codec id, so the refusal of AVC that a test expects
    // has to come from the session, not from this class.
    mfxStatus GetPluginParam(mfxPluginParam* par) override
    {
        *par = MFXPluginParam(MFX_CODEC_HEVC, MFX_PLUGINTYPE_VIDEO_ENCODE, mfxPluginUID{});
        return MFX_ERR_NONE;
    }
    // One call finishes a task: it either fails or returns MFX_TASK_DONE, and never asks to be
    // called again.
    mfxStatus Execute(mfxThreadTask handle, mfxU32, mfxU32) override
    {
        auto* task = static_cast<Task*>(handle);
        // The check comes before any write, so a failed frame leaves the bitstream as it was.
        if (task->frame == failFrame)
            return MFX_ERR_DEVICE_FAILED;
        const std::string text =
            "frame " + std::to_string(task->frame) + " value " + std::to_string(task->value);
        mfxBitstream& bs = *task->bitstream;
        // Offset plus length is the first free byte, so the text is appended to what the buffer
        // already holds. "frame 0 value 10" moves DataLength from 0 to 16.
        std::memcpy(bs.Data + bs.DataOffset + bs.DataLength, text.data(), text.size());
        bs.DataLength += static_cast<mfxU32>(text.size());
        bs.FrameType = MFX_FRAMETYPE_I;
        return MFX_TASK_DONE;
    }
    // Ends the life of a task that EncodeFrameSubmit handed out, whatever status it ended with.
    // The surface is unlocked first because the pointer to it lives in the task.
    mfxStatus FreeResources(mfxThreadTask handle, mfxStatus) override
    {
        auto* task = static_cast<Task*>(handle);
        m_Core.DecreaseReference(&task->surface->Data);
        delete task;
        return MFX_ERR_NONE;
    }
    void Release() override {}
    mfxStatus Close() override { return MFX_ERR_NONE; }
    mfxStatus SetAuxParams(void*, int) override { return MFX_ERR_UNSUPPORTED; }
    mfxStatus Init(mfxVideoParam* par) override
    {
        // A zero width is refused before anything is stored, so a failed Init leaves the earlier
        // parameters and frame count alone.
        if (!par->mfx.FrameInfo.Width)
            return MFX_ERR_INVALID_VIDEO_PARAM;
        m_Par = *par;
        m_Frames = 0;
        return MFX_ERR_NONE;
    }
    mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest* in, mfxFrameAllocRequest*) override
    {
        in->Info = par->mfx.FrameInfo;
        // One surface stays locked while its frame is held, and a second must arrive to push it
        // out, hence at least two.
        in->NumFrameMin = 2;
        in->NumFrameSuggested = 3;
        return MFX_ERR_NONE;
    }
    // Only the mfx part is copied. With a null input the output stays untouched and the call still
    // succeeds.
    mfxStatus Query(mfxVideoParam* in, mfxVideoParam* out) override
    {
        if (in)
            out->mfx = in->mfx;
        return MFX_ERR_NONE;
    }
    // Unlike Init, this does not restart the frame numbers, and a held frame stays held.
    mfxStatus Reset(mfxVideoParam* par) override
    {
        ++resets;
        m_Par = *par;
        return MFX_ERR_NONE;
    }
    mfxStatus GetVideoParam(mfxVideoParam* par) override
    {
        par->mfx = m_Par.mfx;
        return MFX_ERR_NONE;
    }
    // Swaps the held frame for the new one and hands out the old. Surface 0 gives
    // MFX_ERR_MORE_DATA, surface 1 gives the task of frame 0, a null surface then gives frame 1,
    // and another null gives MFX_ERR_MORE_DATA again.
    mfxStatus EncodeFrameSubmit(mfxEncodeCtrl*, mfxFrameSurface1* surface, mfxBitstream* bs,
                                mfxThreadTask* task) override
    {
        Task* ready = m_Held;
        m_Held = nullptr;
        if (surface) {
            // The reference lasts until FreeResources, so the surface shows as locked for as long
            // as its frame is held or being encoded.
            m_Core.IncreaseReference(&surface->Data);
            // The picture is read as soon as it arrives.
            m_Held = new Task{m_Frames++, surface->Data.Y[0], surface, nullptr};
        }
        // This covers both the first picture, which is now held, and a drain call that finds
        // nothing left.
        if (!ready)
            return MFX_ERR_MORE_DATA;
        // The output goes to the bitstream of the call that releases the frame, not of the call
        // that brought the picture.
        ready->bitstream = bs;
        *task = ready;
        return MFX_ERR_NONE;
    }

private:
    // One frame on its way through the encoder, created in EncodeFrameSubmit and deleted in
    // FreeResources. The caller carries it as an opaque handle in between.
    struct Task {
        int frame;
        // First luma byte, sampled at submission. A later change to the picture does not reach the
        // output.
        int value;
        mfxFrameSurface1* surface;
        mfxBitstream* bitstream;
    };
    MFXCoreInterface m_Core;
    mfxVideoParam m_Par{};
    int m_Frames = 0;
    // The single frame kept back, or null. It belongs to this object until EncodeFrameSubmit
    // passes it on.
    Task* m_Held = nullptr;
};

mfxVideoParam EncoderParam()
{
    mfxVideoParam par{};
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    par.mfx.CodecId = MFX_CODEC_HEVC;
    mfxFrameInfo& info = par.mfx.FrameInfo;
    info.FourCC = MFX_FOURCC_NV12;
    info.Width = info.CropW = 64;
    info.Height = info.CropH = 48;
    info.FrameRateExtN = 30;
    info.FrameRateExtD = 1;
    return par;
}

class EncoderTest : public testing::Test {
protected:
    // A failed assertion here returns from Register only; the calling test carries on.
    void Register()
    {
        // The runtime keeps what it needs of the records; the adapter goes after the registration.
        const auto adapter = make_mfx_plugin_adapter(static_cast<MFXEncoderPlugin*>(&encoder));
        const mfxPlugin record = adapter;
        ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_ENCODE, &record), MFX_ERR_NONE);
    }

    // Reads DataLength bytes, so a test that reuses the buffer must set the length back to 0
    // between frames.
    std::string Text(const mfxBitstream& bs) const
    {
        return std::string(reinterpret_cast<const char*>(bs.Data + bs.DataOffset), bs.DataLength);
    }

    // Declared before the session and therefore destroyed after it, so the plug-in still exists
    // while the session shuts down.
    HoldingEncoder encoder;
    SdkSession session;
};

// Calls that could precede initialisation report MFX_ERR_UNSUPPORTED, while those that need a
// running encoder or a registered plug-in report MFX_ERR_NOT_INITIALIZED.
TEST_F(EncoderTest, RefusesWithoutAPlugin)
{
    mfxVideoParam par = EncoderParam(), out{};
    mfxFrameAllocRequest request{};
    mfxEncodeStat stat{};
    mfxBitstream bs{};
    mfxSyncPoint point = nullptr;
    EXPECT_EQ(MFXVideoENCODE_Query(session, &par, &out), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(MFXVideoENCODE_QueryIOSurf(session, &par, &request), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(MFXVideoENCODE_Reset(session, &par), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoENCODE_GetVideoParam(session, &par), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoENCODE_GetEncodeStat(session, &stat), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &bs, &point),
              MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoENCODE_Close(session), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoUSER_Unregister(session, MFX_PLUGINTYPE_VIDEO_ENCODE), MFX_ERR_NOT_INITIALIZED);
}

TEST_F(EncoderTest, ForwardsToThePluginAndDrains)
{
    Register();
    mfxVideoParam par = EncoderParam(), out{};
    par.mfx.CodecId = MFX_CODEC_AVC;
    EXPECT_EQ(MFXVideoENCODE_Query(session, &par, &out), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_UNSUPPORTED);
    par = EncoderParam();
    EXPECT_EQ(MFXVideoENCODE_Query(session, &par, &out), MFX_ERR_NONE);
    EXPECT_EQ(out.mfx.FrameInfo.Width, 64);
    EXPECT_EQ(MFXVideoENCODE_Query(session, &par, nullptr), MFX_ERR_NULL_PTR);
    mfxFrameAllocRequest request{};
    EXPECT_EQ(MFXVideoENCODE_QueryIOSurf(session, &par, &request), MFX_ERR_NONE);
    EXPECT_EQ(request.NumFrameMin, 2);
    EXPECT_EQ(MFXVideoENCODE_QueryIOSurf(session, &par, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoENCODE_Init(session, nullptr), MFX_ERR_NULL_PTR);
    // The codec matches but the width is 0, so this refusal comes from the plug-in's own Init. The
    // session must stay uninitialised for the next Init to succeed.
    mfxVideoParam empty{};
    empty.mfx.CodecId = MFX_CODEC_HEVC;
    EXPECT_EQ(MFXVideoENCODE_Init(session, &empty), MFX_ERR_INVALID_VIDEO_PARAM);
    ASSERT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_UNDEFINED_BEHAVIOR);

    Bytes pictures[4];
    mfxFrameSurface1 surfaces[4];
    for (int i = 0; i < 4; ++i) {
        // NV12 at 64 by 48 takes 48 rows of luma and 24 of chroma, 72 rows of 64 bytes. The fill
        // value 10 + i identifies the picture in the output text.
        pictures[i] = Bytes(64 * 72, static_cast<uint8_t>(10 + i));
        surfaces[i] = SurfaceOver(pictures[i], MFX_FOURCC_NV12, 64, 48, 64);
    }
    Bytes data(4096);
    std::vector<std::string> texts;
    mfxBitstream bs{};
    bs.Data = data.data();
    bs.MaxLength = static_cast<mfxU32>(data.size());
    mfxSyncPoint point = nullptr;
    // Both null arguments must be refused before the plug-in sees the surface. Otherwise frame 0
    // would already be held and the valid call below would not return MFX_ERR_MORE_DATA.
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &surfaces[0], nullptr, &point),
              MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &surfaces[0], &bs, nullptr),
              MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &surfaces[0], &bs, &point),
              MFX_ERR_MORE_DATA);
    EXPECT_EQ(point, nullptr);
    // The plug-in's own reference outlasts the call, as the frame is still held.
    EXPECT_EQ(surfaces[0].Data.Locked, 1);
    mfxEncodeStat stat{};
    ASSERT_EQ(MFXVideoENCODE_GetEncodeStat(session, &stat), MFX_ERR_NONE);
    EXPECT_EQ(stat.NumCachedFrame, 1u);
    // Each round gets the frame before it: surfaces 1 to 3 push out frames 0 to 2, and the null
    // surface in the last round drains frame 3.
    for (int i = 1; i <= 4; ++i) {
        mfxFrameSurface1* surface = i < 4 ? &surfaces[i] : nullptr;
        ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, surface, &bs, &point), MFX_ERR_NONE);
        ASSERT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_NONE);
        texts.push_back(Text(bs));
        bs.DataLength = 0;
    }
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &bs, &point), MFX_ERR_MORE_DATA);
    EXPECT_EQ(texts, (std::vector<std::string>{"frame 0 value 10", "frame 1 value 11", "frame 2 value 12",
                                               "frame 3 value 13"}));
    for (const mfxFrameSurface1& surface : surfaces)
        EXPECT_EQ(surface.Data.Locked, 0);
    ASSERT_EQ(MFXVideoENCODE_GetEncodeStat(session, &stat), MFX_ERR_NONE);
    EXPECT_EQ(stat.NumFrame, 4u);
    // Each text is 16 characters long, so four frames make 8 * 16 * 4 = 512 bits.
    EXPECT_EQ(stat.NumBit, 8u * 16 * 4);
    EXPECT_EQ(stat.NumCachedFrame, 0u);

    // The new bitrate travels through the plug-in's Reset into its stored parameters and back out
    // through GetVideoParam.
    par.mfx.TargetKbps = 500;
    EXPECT_EQ(MFXVideoENCODE_Reset(session, &par), MFX_ERR_NONE);
    EXPECT_EQ(encoder.resets, 1);
    mfxVideoParam actual{};
    EXPECT_EQ(MFXVideoENCODE_GetVideoParam(session, &actual), MFX_ERR_NONE);
    EXPECT_EQ(actual.mfx.TargetKbps, 500);
    EXPECT_EQ(MFXVideoENCODE_GetVideoParam(session, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoENCODE_GetEncodeStat(session, nullptr), MFX_ERR_NULL_PTR);

    // Unregistering closes the encoder first.
    EXPECT_EQ(MFXVideoUSER_Unregister(session, MFX_PLUGINTYPE_VIDEO_ENCODE), MFX_ERR_NONE);
    EXPECT_TRUE(encoder.closed);
    EXPECT_EQ(MFXVideoENCODE_GetVideoParam(session, &actual), MFX_ERR_NOT_INITIALIZED);
}

TEST_F(EncoderTest, ReportsAFailedTask)
{
    Register();
    mfxVideoParam par = EncoderParam();
    ASSERT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_NONE);
    encoder.failFrame = 0;
    Bytes picture(64 * 72, 1), data(1024);
    mfxFrameSurface1 surface = SurfaceOver(picture, MFX_FOURCC_NV12, 64, 48, 64);
    mfxBitstream bs{};
    bs.Data = data.data();
    bs.MaxLength = static_cast<mfxU32>(data.size());
    mfxSyncPoint point = nullptr;
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &surface, &bs, &point), MFX_ERR_MORE_DATA);
    // Handing out the task succeeds even though its execution will fail; the failure shows only
    // when the sync point is waited on.
    ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &bs, &point), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_DEVICE_FAILED);
    // FreeResources has run for the failed task too, or the surface would still be locked.
    EXPECT_EQ(surface.Data.Locked, 0);
    mfxEncodeStat stat{};
    ASSERT_EQ(MFXVideoENCODE_GetEncodeStat(session, &stat), MFX_ERR_NONE);
    EXPECT_EQ(stat.NumFrame, 0u);
    EXPECT_EQ(MFXVideoENCODE_Close(session), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoENCODE_Close(session), MFX_ERR_NOT_INITIALIZED);
}

TEST_F(EncoderTest, TakesAPictureOnlyOnceWhatMakesItHasEnded)
{
    GeneralTestPlugin maker(MFX_THREADPOLICY_PARALLEL);
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, maker), MFX_ERR_NONE);
    Register();
    mfxVideoParam par = EncoderParam();
    ASSERT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_NONE);
    Bytes picture(64 * 72, 1), data(1024);
    mfxFrameSurface1 surface = SurfaceOver(picture, MFX_FOURCC_NV12, 64, 48, 64);
    std::atomic<bool> gate{false};
    // While the gate is false the maker's Execute reports busy, so the picture counts as
    // unfinished for as long as the test wants.
    maker.SetNext({.gate = &gate});
    // Passing the surface as an output of the maker's task is what ties the picture to that task.
    mfxHDL made[] = {&surface};
    mfxSyncPoint writer = nullptr;
    ASSERT_EQ(MFXVideoUSER_ProcessFrameAsync(session, nullptr, 0, made, 1, &writer), MFX_ERR_NONE);

    mfxBitstream bs{};
    bs.Data = data.data();
    bs.MaxLength = static_cast<mfxU32>(data.size());
    std::atomic<bool> submitted{false};
    // The encode call blocks until the maker's task has ended, so it needs its own thread; made
    // here, it would keep the test from ever opening the gate.
    std::thread submitter([&] {
        mfxSyncPoint point = nullptr;
        EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &surface, &bs, &point),
                  MFX_ERR_MORE_DATA);
        submitted = true;
    });
    // Gives a submission that does not wait enough time to finish and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(submitted);
    // What the maker writes is what the encoder reads.
    picture[0] = 77;
    // The pixel is written before this atomic store, so whoever sees the gate open also sees the
    // new value.
    gate = true;
    submitter.join();
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, writer, MFX_INFINITE), MFX_ERR_NONE);
    mfxSyncPoint point = nullptr;
    ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &bs, &point), MFX_ERR_NONE);
    ASSERT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_NONE);
    // 77 instead of the initial 1 shows that the plug-in read the picture only after the gate had
    // opened.
    EXPECT_EQ(Text(bs), "frame 0 value 77");

    // A picture whose making failed is not encoded.
    maker.SetNext({.result = MFX_ERR_DEVICE_FAILED});
    ASSERT_EQ(MFXVideoUSER_ProcessFrameAsync(session, nullptr, 0, made, 1, &writer), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &surface, &bs, &point), MFX_ERR_ABORTED);
    // Had the plug-in received the picture, it would hold it locked and the call would have
    // returned MFX_ERR_MORE_DATA.
    EXPECT_EQ(surface.Data.Locked, 0);
    // The maker is local to this test and dies before the fixture's session, so it has to be
    // unregistered here.
    EXPECT_EQ(MFXVideoUSER_Unregister(session, MFX_PLUGINTYPE_VIDEO_GENERAL), MFX_ERR_NONE);
}

}  // namespace
