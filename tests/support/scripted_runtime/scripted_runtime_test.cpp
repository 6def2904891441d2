#include "tests/support/scripted_runtime/scripted_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

mfxSession Open(mfxIMPL impl = MFX_IMPL_AUTO_ANY)
{
    mfxVersion version{{1, 1}};
    mfxSession session = nullptr;
    EXPECT_EQ(MFXInit(impl, &version, &session), MFX_ERR_NONE);
    return session;
}

mfxVideoParam EncoderParams(mfxU16 width = 320, mfxU16 height = 240)
{
    mfxVideoParam par{};
    par.mfx.CodecId = MFX_CODEC_HEVC;
    par.mfx.GopPicSize = 3;
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    mfxFrameInfo& info = par.mfx.FrameInfo;
    info.FourCC = MFX_FOURCC_NV12;
    info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    info.Width = width;
    info.Height = height;
    info.CropW = width;
    info.CropH = height;
    info.FrameRateExtN = 30000;
    info.FrameRateExtD = 1001;
    return par;
}

// An NV12 picture in system memory.
struct Frame {
    explicit Frame(mfxI64 time, mfxU16 width = 320, mfxU16 height = 240) : pixels(width * height * 3 / 2)
    {
        surface.Info = EncoderParams(width, height).mfx.FrameInfo;
        surface.Data.Y = pixels.data();
        surface.Data.UV = pixels.data() + width * height;
        surface.Data.Pitch = width;
        surface.Data.TimeStamp = static_cast<mfxU64>(time);
    }
    std::vector<mfxU8> pixels;
    mfxFrameSurface1 surface{};
};

struct Output {
    std::vector<mfxU8> data = std::vector<mfxU8>(1024);
    mfxBitstream bs{};
    mfxSyncPoint sync = nullptr;
    Output()
    {
        bs.Data = data.data();
        bs.MaxLength = static_cast<mfxU32>(data.size());
    }
    std::optional<FakeFrame> Read() const
    {
        return ReadFakeFrame(std::span(bs.Data + bs.DataOffset, bs.DataLength));
    }
};

TEST(ScriptedRuntime, SessionsAreSoftwareUnlessTheScriptGivesHardware)
{
    ScriptedRuntime script;
    mfxSession software = Open();
    mfxIMPL impl = 0;
    EXPECT_EQ(MFXQueryIMPL(software, &impl), MFX_ERR_NONE);
    EXPECT_EQ(impl, MFX_IMPL_SOFTWARE);
    int device = 0, other = 0;
    mfxSession hardware = nullptr;
    EXPECT_EQ(MFXInit(MFX_IMPL_HARDWARE, nullptr, &hardware), MFX_ERR_UNSUPPORTED);

    script.UseHardware();
    hardware = Open();
    EXPECT_EQ(MFXQueryIMPL(hardware, &impl), MFX_ERR_NONE);
    EXPECT_EQ(MFX_IMPL_BASETYPE(impl), MFX_IMPL_HARDWARE);
    EXPECT_EQ(MFXVideoCORE_SetHandle(hardware, MFX_HANDLE_D3D9_DEVICE_MANAGER, &device), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SetHandle(hardware, MFX_HANDLE_D3D9_DEVICE_MANAGER, &device), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SetHandle(hardware, MFX_HANDLE_D3D9_DEVICE_MANAGER, &other),
              MFX_ERR_UNDEFINED_BEHAVIOR);
    mfxHDL handle = nullptr;
    EXPECT_EQ(MFXVideoCORE_GetHandle(hardware, MFX_HANDLE_D3D9_DEVICE_MANAGER, &handle), MFX_ERR_NONE);
    EXPECT_EQ(handle, &device);
    EXPECT_EQ(MFXInit(MFX_IMPL_SOFTWARE, nullptr, &software), MFX_ERR_NONE);
    EXPECT_EQ(MFXQueryIMPL(software, &impl), MFX_ERR_NONE);
    EXPECT_EQ(impl, MFX_IMPL_SOFTWARE);

    mfxVersion tooNew{{36, 1}};
    mfxSession refused = nullptr;
    EXPECT_EQ(MFXInit(MFX_IMPL_SOFTWARE, &tooNew, &refused), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(script.OpenSessions(), 3);
    EXPECT_EQ(MFXClose(hardware), MFX_ERR_NONE);
    EXPECT_EQ(MFXClose(hardware), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(script.OpenSessions(), 2);

    const auto inits = script.Calls("MFXInit");
    ASSERT_EQ(inits.size(), 5u);
    EXPECT_EQ(inits[0].impl, MFX_IMPL_AUTO_ANY);
    EXPECT_EQ(inits[0].version.Minor, 1);
    EXPECT_EQ(inits[1].status, MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(inits[2].session, hardware);
}

TEST(ScriptedRuntime, PluginsLoadAsTheScriptAllows)
{
    ScriptedRuntime script;
    script.AcceptPlugin(MFX_PLUGINID_HEVCE_HW, ScriptedRuntime::On::HardwareSessions);
    mfxSession software = Open();
    EXPECT_EQ(MFXVideoUSER_Load(software, &MFX_PLUGINID_HEVCE_HW, 1), MFX_ERR_NOT_FOUND);
    EXPECT_EQ(MFXVideoUSER_Load(software, &MFX_PLUGINID_HEVCE_SW, 1), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoUSER_Load(software, &MFX_PLUGINID_HEVCE_SW, 1), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(MFXVideoUSER_UnLoad(software, &MFX_PLUGINID_HEVCE_HW), MFX_ERR_NOT_FOUND);
    EXPECT_EQ(MFXVideoUSER_UnLoad(software, &MFX_PLUGINID_HEVCE_SW), MFX_ERR_NONE);

    script.UseHardware();
    mfxSession hardware = Open();
    EXPECT_EQ(MFXVideoUSER_Load(hardware, &MFX_PLUGINID_HEVCE_HW, 1), MFX_ERR_NONE);

    script.RefuseAllPlugins();
    mfxSession none = Open();
    EXPECT_EQ(MFXVideoUSER_Load(none, &MFX_PLUGINID_HEVCE_SW, 1), MFX_ERR_NOT_FOUND);
    mfxVideoParam par = EncoderParams();
    EXPECT_EQ(MFXVideoENCODE_Init(none, &par), MFX_ERR_UNSUPPORTED) << "HEVC needs an encoder plug-in";

    const auto loads = script.Calls("MFXVideoUSER_Load");
    ASSERT_EQ(loads.size(), 5u);
    EXPECT_EQ(std::memcmp(loads[0].uid.Data, MFX_PLUGINID_HEVCE_HW.Data, 16), 0);
    EXPECT_EQ(std::memcmp(loads[1].uid.Data, MFX_PLUGINID_HEVCE_SW.Data, 16), 0);
    EXPECT_EQ(loads[3].session, hardware);
}

TEST(ScriptedRuntime, EncodesFakeFramesThatCompleteOnSync)
{
    ScriptedRuntime script;
    mfxSession session = Open();
    ASSERT_EQ(MFXVideoUSER_Load(session, &MFX_PLUGINID_HEVCE_SW, 1), MFX_ERR_NONE);
    mfxVideoParam par = EncoderParams();
    mfxVideoParam odd = EncoderParams(320, 250);
    EXPECT_EQ(MFXVideoENCODE_Init(session, &odd), MFX_ERR_INVALID_VIDEO_PARAM);
    ASSERT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_UNDEFINED_BEHAVIOR);

    Frame frames[4] = {Frame(9000), Frame(12003), Frame(15006), Frame(18009)};
    Output outputs[4];
    std::vector<mfxU8> seen;
    script.InspectSurfaces([&](std::string_view call, const mfxFrameSurface1& surface) {
        EXPECT_EQ(call, "MFXVideoENCODE_EncodeFrameAsync");
        seen.push_back(surface.Data.Y[0]);
    });
    for (int i = 0; i < 4; ++i)
        frames[i].pixels[0] = static_cast<mfxU8>(16 + i);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frames[i].surface, &outputs[i].bs,
                                                  &outputs[i].sync),
                  MFX_ERR_NONE);
        EXPECT_EQ(frames[i].surface.Data.Locked, 1) << "the encoder holds its input until the task is done";
    }
    EXPECT_EQ(outputs[0].bs.DataLength, 0u) << "nothing is written before the sync point completes";
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(MFXVideoCORE_SyncOperation(session, outputs[i].sync, 500), MFX_ERR_NONE);
        EXPECT_EQ(frames[i].surface.Data.Locked, 0);
        const auto frame = outputs[i].Read();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->index, static_cast<mfxU32>(i));
        EXPECT_EQ(frame->timeStamp, static_cast<mfxI64>(frames[i].surface.Data.TimeStamp));
        EXPECT_EQ(frame->key, i % 3 == 0);
        EXPECT_EQ(outputs[i].bs.TimeStamp, frames[i].surface.Data.TimeStamp);
        EXPECT_EQ((outputs[i].bs.FrameType & MFX_FRAMETYPE_IDR) != 0, frame->key);
    }
    Output drained;
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &drained.bs, &drained.sync),
              MFX_ERR_MORE_DATA);

    Output tooSmall;
    tooSmall.bs.MaxLength = 4;
    EXPECT_EQ(
        MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frames[0].surface, &tooSmall.bs, &tooSmall.sync),
        MFX_ERR_NOT_ENOUGH_BUFFER);
    mfxEncodeStat stat{};
    EXPECT_EQ(MFXVideoENCODE_GetEncodeStat(session, &stat), MFX_ERR_NONE);
    EXPECT_EQ(stat.NumFrame, 4u);

    const auto submits = script.Calls("MFXVideoENCODE_EncodeFrameAsync");
    ASSERT_EQ(submits.size(), 6u);
    EXPECT_EQ(submits[1].in, &frames[1].surface);
    EXPECT_EQ(submits[1].timeStamp, 12003u);
    EXPECT_EQ(submits[1].syncPoint, outputs[1].sync);
    ASSERT_TRUE(submits[1].surface);
    EXPECT_EQ(submits[1].surface->Data.Y, frames[1].pixels.data());
    EXPECT_EQ(seen, (std::vector<mfxU8>{16, 17, 18, 19, 16}));
    EXPECT_EQ(script.Calls("MFXVideoENCODE_Init")[1].param->mfx.FrameInfo.FrameRateExtN, 30000);
}

TEST(ScriptedRuntime, ADelayedEncoderGivesItsFramesBackOnDrain)
{
    ScriptedRuntime script;
    script.SetEncoderDelay(2);
    script.SetKeyFramePrefix({0, 0, 0, 1, 0x40, 1, 0x0c});
    mfxSession session = Open();
    ASSERT_EQ(MFXVideoUSER_Load(session, &MFX_PLUGINID_HEVCE_SW, 1), MFX_ERR_NONE);
    mfxVideoParam par = EncoderParams();
    ASSERT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_NONE);

    Frame frames[3] = {Frame(100), Frame(200), Frame(300)};
    Output outputs[3];
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frames[0].surface, &outputs[0].bs,
                                              &outputs[0].sync),
              MFX_ERR_MORE_DATA);
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frames[1].surface, &outputs[0].bs,
                                              &outputs[0].sync),
              MFX_ERR_MORE_DATA);
    EXPECT_EQ(frames[0].surface.Data.Locked, 1);
    ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frames[2].surface, &outputs[0].bs,
                                              &outputs[0].sync),
              MFX_ERR_NONE);
    ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &outputs[1].bs, &outputs[1].sync),
              MFX_ERR_NONE);
    ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &outputs[2].bs, &outputs[2].sync),
              MFX_ERR_NONE);
    Output none;
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &none.bs, &none.sync),
              MFX_ERR_MORE_DATA);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(MFXVideoCORE_SyncOperation(session, outputs[i].sync, 500), MFX_ERR_NONE);
        EXPECT_EQ(outputs[i].Read()->timeStamp, 100 * (i + 1));
        EXPECT_EQ(frames[i].surface.Data.Locked, 0);
    }
    const std::vector<mfxU8> prefix = {0, 0, 0, 1, 0x40, 1, 0x0c};
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), outputs[0].bs.Data));
    EXPECT_FALSE(std::equal(prefix.begin(), prefix.end(), outputs[1].bs.Data));
}

TEST(ScriptedRuntime, AnswersFailuresAndBusyDevicesByOccurrence)
{
    ScriptedRuntime script;
    script.Fail("MFXInit", 2, MFX_ERR_DEVICE_FAILED);
    script.FailFrom("MFXQueryIMPL", 2, MFX_ERR_ABORTED);
    script.Answer("MFXVideoENCODE_Init", 1, MFX_WRN_PARTIAL_ACCELERATION);
    mfxSession session = Open();
    mfxSession second = nullptr;
    EXPECT_EQ(MFXInit(MFX_IMPL_SOFTWARE, nullptr, &second), MFX_ERR_DEVICE_FAILED);
    EXPECT_EQ(second, nullptr) << "a failure does nothing";
    EXPECT_EQ(script.OpenSessions(), 1);
    mfxIMPL impl;
    EXPECT_EQ(MFXQueryIMPL(session, &impl), MFX_ERR_NONE);
    EXPECT_EQ(MFXQueryIMPL(session, &impl), MFX_ERR_ABORTED);
    EXPECT_EQ(MFXQueryIMPL(session, &impl), MFX_ERR_ABORTED);

    ASSERT_EQ(MFXVideoUSER_Load(session, &MFX_PLUGINID_HEVCE_SW, 1), MFX_ERR_NONE);
    mfxVideoParam par = EncoderParams();
    EXPECT_EQ(MFXVideoENCODE_Init(session, &par), MFX_WRN_PARTIAL_ACCELERATION);
    Frame frame(0);
    Output output;
    ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frame.surface, &output.bs, &output.sync),
              MFX_ERR_NONE)
        << "an answered call does its work";
    ASSERT_EQ(MFXVideoCORE_SyncOperation(session, output.sync, 10), MFX_ERR_NONE);

    script.DeviceBusy("MFXVideoENCODE_EncodeFrameAsync", 2);
    Output busy;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frame.surface, &busy.bs, &busy.sync),
                  MFX_WRN_DEVICE_BUSY);
        EXPECT_EQ(frame.surface.Data.Locked, 0);
    }
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frame.surface, &busy.bs, &busy.sync),
              MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frame.surface, &busy.bs, &busy.sync),
              MFX_ERR_UNDEFINED_BEHAVIOR)
        << "a bitstream that a task still fills";
    EXPECT_EQ(MFXVideoENCODE_Close(session), MFX_ERR_NONE);
    EXPECT_EQ(frame.surface.Data.Locked, 0) << "closing gives back the locks of unfinished tasks";
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, busy.sync, 10), MFX_ERR_ABORTED);
}

TEST(ScriptedRuntime, HeldSurfacesAndTasksWaitForTheScript)
{
    ScriptedRuntime script;
    mfxSession session = Open();
    ASSERT_EQ(MFXVideoUSER_Load(session, &MFX_PLUGINID_HEVCE_SW, 1), MFX_ERR_NONE);
    mfxVideoParam par = EncoderParams();
    ASSERT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_NONE);

    script.HoldSurfaces();
    Frame frame(0);
    Output output;
    ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frame.surface, &output.bs, &output.sync),
              MFX_ERR_NONE);
    ASSERT_EQ(MFXVideoCORE_SyncOperation(session, output.sync, 500), MFX_ERR_NONE);
    EXPECT_EQ(frame.surface.Data.Locked, 1);
    script.ReleaseSurfaces();
    EXPECT_EQ(frame.surface.Data.Locked, 0);

    script.HoldTasks();
    Output held;
    ASSERT_EQ(MFXVideoENCODE_EncodeFrameAsync(session, nullptr, &frame.surface, &held.bs, &held.sync),
              MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, held.sync, 20), MFX_WRN_IN_EXECUTION);
    EXPECT_EQ(held.bs.DataLength, 0u);
    std::atomic<mfxStatus> waited = MFX_ERR_UNKNOWN;
    std::thread waiter([&] { waited = MFXVideoCORE_SyncOperation(session, held.sync, 60000); });
    while (script.Count("MFXVideoCORE_SyncOperation") < 3)
        std::this_thread::yield();
    script.ReleaseTasks();
    waiter.join();
    EXPECT_EQ(waited, MFX_ERR_NONE) << "releasing the tasks ends a wait";
    EXPECT_TRUE(held.Read());
}

// A general plug-in that counts its calls and marks each output surface with its task's number.
struct CountingPlugin {
    mfxCoreInterface core{};
    int inits = 0, closes = 0, submits = 0, executes = 0, frees = 0;
    mfxStatus submitAnswer = MFX_ERR_NONE;
    static CountingPlugin& Of(mfxHDL pthis) { return *static_cast<CountingPlugin*>(pthis); }

    mfxPlugin Record()
    {
        mfxPlugin plugin{};
        plugin.pthis = this;
        plugin.PluginInit = [](mfxHDL pthis, mfxCoreInterface* core) {
            Of(pthis).core = *core;
            ++Of(pthis).inits;
            return MFX_ERR_NONE;
        };
        plugin.PluginClose = [](mfxHDL pthis) {
            ++Of(pthis).closes;
            return MFX_ERR_NONE;
        };
        plugin.GetPluginParam = [](mfxHDL, mfxPluginParam* par) {
            *par = {};
            par->MaxThreadNum = 1;
            return MFX_ERR_NONE;
        };
        plugin.Submit = [](mfxHDL pthis, const mfxHDL* in, mfxU32, const mfxHDL* out, mfxU32,
                           mfxThreadTask* task) {
            CountingPlugin& self = Of(pthis);
            if (self.submitAnswer != MFX_ERR_NONE)
                return self.submitAnswer;
            ++self.submits;
            self.core.IncreaseReference(self.core.pthis, &static_cast<mfxFrameSurface1*>(in[0])->Data);
            static_cast<mfxFrameSurface1*>(out[0])->Data.FrameOrder = static_cast<mfxU32>(self.submits);
            *task = in[0];
            return MFX_ERR_NONE;
        };
        plugin.Execute = [](mfxHDL pthis, mfxThreadTask, mfxU32, mfxU32 callNumber) {
            ++Of(pthis).executes;
            return callNumber < 2 ? MFX_TASK_WORKING : MFX_TASK_DONE;
        };
        plugin.FreeResources = [](mfxHDL pthis, mfxThreadTask task, mfxStatus) {
            CountingPlugin& self = Of(pthis);
            ++self.frees;
            return self.core.DecreaseReference(self.core.pthis, &static_cast<mfxFrameSurface1*>(task)->Data);
        };
        return plugin;
    }
};

TEST(ScriptedRuntime, DrivesARegisteredPluginAsTheSdkDoes)
{
    ScriptedRuntime script;
    mfxSession session = Open();
    CountingPlugin counting;
    const mfxPlugin plugin = counting.Record();
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, &plugin), MFX_ERR_NONE);
    EXPECT_EQ(counting.inits, 1);
    EXPECT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, &plugin),
              MFX_ERR_UNDEFINED_BEHAVIOR);

    Frame in(0), out(0);
    mfxHDL ins[] = {&in.surface}, outs[] = {&out.surface};
    mfxSyncPoint sync = nullptr;
    ASSERT_EQ(MFXVideoUSER_ProcessFrameAsync(session, ins, 1, outs, 1, &sync), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, sync, 10), MFX_ERR_NONE);
    EXPECT_EQ(counting.submits, 1);
    EXPECT_EQ(counting.executes, 3) << "Execute is called until it answers MFX_TASK_DONE";
    EXPECT_EQ(counting.frees, 1);
    EXPECT_EQ(out.surface.Data.FrameOrder, 1u);
    EXPECT_EQ(in.surface.Data.Locked, 0);
    EXPECT_EQ(script.Count("IncreaseReference"), 1);
    EXPECT_EQ(script.Count("DecreaseReference"), 1);

    counting.submitAnswer = MFX_WRN_DEVICE_BUSY;
    EXPECT_EQ(MFXVideoUSER_ProcessFrameAsync(session, ins, 1, outs, 1, &sync), MFX_WRN_DEVICE_BUSY);
    EXPECT_EQ(counting.frees, 1);

    EXPECT_EQ(MFXVideoUSER_Unregister(session, MFX_PLUGINTYPE_VIDEO_GENERAL), MFX_ERR_NONE);
    EXPECT_EQ(counting.closes, 1);
    EXPECT_EQ(MFXVideoUSER_ProcessFrameAsync(session, ins, 1, outs, 1, &sync), MFX_ERR_NOT_INITIALIZED);

    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, &plugin), MFX_ERR_NONE);
    EXPECT_EQ(MFXClose(session), MFX_ERR_NONE);
    EXPECT_EQ(counting.closes, 2) << "closing the session unregisters its plug-ins";
}

TEST(ScriptedRuntime, JoinedSessionsCloseChildFirst)
{
    ScriptedRuntime script;
    mfxSession parent = Open();
    mfxSession clone = nullptr;
    ASSERT_EQ(MFXCloneSession(parent, &clone), MFX_ERR_NONE);
    EXPECT_EQ(MFXJoinSession(parent, clone), MFX_ERR_NONE);
    EXPECT_EQ(MFXJoinSession(parent, clone), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(MFXClose(parent), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(MFXDisjoinSession(clone), MFX_ERR_NONE);
    EXPECT_EQ(MFXDisjoinSession(clone), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(MFXClose(clone), MFX_ERR_NONE);
    EXPECT_EQ(MFXClose(parent), MFX_ERR_NONE);
    EXPECT_EQ(script.OpenSessions(), 0);
    EXPECT_EQ(script.Calls("MFXCloneSession")[0].other, clone);
}

TEST(ScriptedRuntime, PreprocessingPassesFramePropertiesOn)
{
    ScriptedRuntime script;
    mfxSession session = Open();
    mfxVideoParam par{};
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    par.vpp.In = par.vpp.Out = EncoderParams().mfx.FrameInfo;
    par.vpp.In.FourCC = MFX_FOURCC_YUY2;
    mfxFrameAllocRequest requests[2] = {};
    ASSERT_EQ(MFXVideoVPP_QueryIOSurf(session, &par, requests), MFX_ERR_NONE);
    EXPECT_EQ(requests[0].Info.FourCC, MFX_FOURCC_YUY2);
    EXPECT_EQ(requests[1].NumFrameSuggested, 3);
    ASSERT_EQ(MFXVideoVPP_Init(session, &par), MFX_ERR_NONE);

    Frame in(4500), out(0);
    in.surface.Info.FourCC = MFX_FOURCC_YUY2;
    mfxSyncPoint sync = nullptr;
    ASSERT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &in.surface, &out.surface, nullptr, &sync), MFX_ERR_NONE);
    EXPECT_EQ(out.surface.Data.TimeStamp, 4500u);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, sync, 10), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &out.surface, &in.surface, nullptr, &sync),
              MFX_ERR_INVALID_VIDEO_PARAM);
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, nullptr, &out.surface, nullptr, &sync),
              MFX_ERR_MORE_DATA);
    out.surface.Data.Locked = 1;
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &in.surface, &out.surface, nullptr, &sync),
              MFX_ERR_UNDEFINED_BEHAVIOR);
}

}  // namespace
