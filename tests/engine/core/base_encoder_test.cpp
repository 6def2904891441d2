/*
 * Runs a CBaseEncoder against a scripted media runtime and checks which SDK calls it makes, what
 * it answers and what reaches the notifier. A typical test scripts answers or failures, creates
 * the core, initialises it for one input route, submits frames, then reads the call log and the
 * Collector. The script must be prepared before the call it is to affect, and its call counts run
 * on as long as the same script object lives. Delivery happens on a thread of the core, so tests
 * poll for its effects with Eventually. The fixture's teardown checks that sessions and delivery
 * threads end with the core.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <set>

#include "colorconv/converter.h"
#include "engine/core/user_plugin.h"
#include "engine/params/media_utils.h"
#include "platform/mfx/status.h"
#include "tests/engine/core/core_fixture.h"
#include "tests/engine/core/counting_allocator.h"

using namespace core_test;

namespace {

bool SameUid(const mfxPluginUID& a, const mfxPluginUID& b)
{
    return std::memcmp(a.Data, b.Data, sizeof(a.Data)) == 0;
}

// Holds the scripted runtime, the notifier and the core for one test. Tests reach directly into
// the core's fields to set limits and options before Init, or to look at its state afterwards.
struct CoreTest : testing::Test {
    void TearDown() override
    {
        // The core has to go before the checks, which are about what it leaves behind. Tests that
        // have already reset it pass through here unharmed, since resetting an empty pointer does
        // nothing.
        core.reset();
        EXPECT_EQ(script.OpenSessions(), 0);
        for (HANDLE thread : threads) {
            // A thread handle is signalled once the thread has ended. The timeout of 0 demands
            // that this has happened by now, so a thread that is merely about to end fails the
            // test.
            EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "a delivery thread was left behind";
            CloseHandle(thread);
        }
    }
    // Keeps a handle of each delivery thread, to see that it has ended when the core is gone.
    mfxStatus Track(mfxStatus sts)
    {
        // The core owns m_hDeliveryThread and may close it, so the fixture takes a duplicate,
        // which stays valid after that. SYNCHRONIZE is the one right a wait needs. When Init
        // failed and left no thread, nothing is recorded; the status passes through unchanged, so
        // the call can wrap Init.
        HANDLE thread = nullptr;
        if (core->m_hDeliveryThread && DuplicateHandle(GetCurrentProcess(), core->m_hDeliveryThread,
                                                       GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0)) {
            threads.push_back(thread);
        }
        return sts;
    }
    // The constructor reports through its last argument, so a core exists even when the status is
    // an error, and tests go on to use such a core. The status starts as an error, so a
    // constructor that never wrote it would not pass for success. On a repeated call the new core
    // is built before the old one is destroyed; a test that wants them apart resets the core
    // first.
    mfxStatus Create()
    {
        mfxStatus sts = MFX_ERR_UNKNOWN;
        core = std::make_unique<CBaseEncoder>(MFX_CODEC_HEVC, 1, 1, &sts);
        return sts;
    }
    // Input and output of the stage get the same frame description, so nothing needs converting:
    // the core takes the direct route, without a stage or surfaces of its own. The parameters stay
    // in the fixture because tests describe their inputs with vpp.vpp.In afterwards.
    mfxStatus InitDirect(mfxU16 width = 64, mfxU16 height = 64)
    {
        enc = EncoderParams(width, height);
        vpp = VppParams(enc.mfx.FrameInfo, enc.mfx.FrameInfo);
        return Track(core->Init(&enc, &vpp, &collector, FALSE));
    }
    // Derives the encoder's size from the input by clearing the lowest bit, as NV12 shares chroma
    // between 2×2 pixels: a crop height of 65 gives 64, and 64 stays 64. The route then depends on
    // the input's format and on the options set in the core beforehand.
    mfxStatus InitFrom(const mfxFrameInfo& in)
    {
        enc = EncoderParams(in.CropW & ~1, in.CropH & ~1);
        vpp = VppParams(in, enc.mfx.FrameInfo);
        return Track(core->Init(&enc, &vpp, &collector, FALSE));
    }

    // Members are destroyed in reverse order, so the script and the collector, declared before the
    // core, outlive it. The core's destructor still closes its session through the script.
    ScriptedRuntime script;
    Collector collector;
    std::unique_ptr<CBaseEncoder> core;
    mfxVideoParam enc{}, vpp{};
    std::vector<HANDLE> threads;
};

}  // namespace

// The script's default session refuses the hardware plug-in, so both loads show up in the log, the
// refused one included. Just the plug-in that was accepted may be unloaded.
TEST_F(CoreTest, LoadsTheSoftwarePluginAfterTheHardwareOne)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    const auto loads = script.Calls("MFXVideoUSER_Load");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_TRUE(SameUid(loads[0].uid, HEVC_ENCODER_HW_UID));
    EXPECT_TRUE(SameUid(loads[1].uid, HEVC_ENCODER_SW_UID));
    core.reset();
    const auto unloads = script.Calls("MFXVideoUSER_UnLoad");
    ASSERT_EQ(unloads.size(), 1u);
    EXPECT_TRUE(SameUid(unloads[0].uid, HEVC_ENCODER_SW_UID));
}

TEST_F(CoreTest, AHardwareSessionTakesTheHardwarePluginAlone)
{
    script.UseHardware();
    // The plug-in is accepted on hardware sessions alone. Once it is in, the software plug-in must
    // not be tried, hence a single load, and the unload has to name the same UID.
    script.AcceptPlugin(HEVC_ENCODER_HW_UID, ScriptedRuntime::On::HardwareSessions);
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    mfxIMPL impl = 0;
    ASSERT_EQ(core->QueryImplementation(&impl), MFX_ERR_NONE);
    // The implementation value also carries flags for the acceleration interface; the macro masks
    // them off before the comparison.
    EXPECT_EQ(MFX_IMPL_BASETYPE(impl), MFX_IMPL_HARDWARE);
    ASSERT_EQ(script.Count("MFXVideoUSER_Load"), 1);
    core.reset();
    const auto unloads = script.Calls("MFXVideoUSER_UnLoad");
    ASSERT_EQ(unloads.size(), 1u);
    EXPECT_TRUE(SameUid(unloads[0].uid, HEVC_ENCODER_HW_UID));
}

TEST_F(CoreTest, WithoutAnyPluginTheSessionIsReopenedAsSoftwareAndNothingIsUnloaded)
{
    script.UseHardware();
    script.RefuseAllPlugins();
    script.FailFrom("MFXVideoUSER_Register", 1, MFX_ERR_UNSUPPORTED);  // the kernel module is refused too
    EXPECT_EQ(Create(), MFX_ERR_UNSUPPORTED);
    // Two rounds are expected. The first session tries both plug-ins and then the kernel module;
    // after it is closed, the software session tries the software plug-in and the module, but not
    // the hardware plug-in again.
    const std::vector<std::string> expected = {
        "MFXInit",  "MFXVideoUSER_Load", "MFXVideoUSER_Load", "MFXVideoUSER_Register",
        "MFXClose", "MFXInit",           "MFXVideoUSER_Load", "MFXVideoUSER_Register",
    };
    std::vector<std::string> names;
    for (const std::string& name : script.CallNames()) {
        // Other SDK calls may lie in between, so the log is reduced to session and plug-in calls.
        // Finding the text at position 0 makes rfind a prefix test.
        if (name == "MFXInit" || name == "MFXClose" || name.rfind("MFXVideoUSER", 0) == 0) {
            names.push_back(name);
        }
    }
    EXPECT_EQ(names, expected);
    const auto inits = script.Calls("MFXInit");
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].impl, MFX_IMPL_AUTO_ANY);
    EXPECT_EQ(inits[1].impl, MFX_IMPL_SOFTWARE);
    EXPECT_TRUE(SameUid(script.Calls("MFXVideoUSER_Load")[2].uid, HEVC_ENCODER_SW_UID));
    // Once closed, the first session is not used again.
    bool closed = false;
    for (const ScriptedCall& call : script.Calls()) {
        // The script may hand out the same session value twice. Calls of the two sessions could
        // then not be told apart, so the check applies only when the values differ.
        if (call.name == "MFXClose" && call.session == inits[0].session) {
            closed = true;
        } else if (closed && inits[1].session != inits[0].session) {
            EXPECT_NE(call.session, inits[0].session) << call.name << " on the closed session";
        }
    }

    // A core without stages refuses work and still goes cleanly.
    mfxVideoParam par = EncoderParams();
    mfxVideoParam stage = VppParams(par.mfx.FrameInfo, par.mfx.FrameInfo);
    EXPECT_EQ(core->Init(&par, &stage, &collector, FALSE), MFX_ERR_NOT_INITIALIZED);
    Input input(par.mfx.FrameInfo, 0);
    EXPECT_EQ(core->EncodeFrame(input.sample.get(), input.surface), MFX_ERR_NOT_INITIALIZED);
    input.Settle(*core);
    core.reset();
    EXPECT_EQ(script.Count("MFXVideoUSER_UnLoad"), 0);
    EXPECT_EQ(script.Count("MFXVideoUSER_Unregister"), 0);
}

TEST_F(CoreTest, WhenTheSessionCannotBeReopenedTheClosedOneIsForgotten)
{
    script.RefuseAllPlugins();
    script.FailFrom("MFXVideoUSER_Register", 1, MFX_ERR_UNSUPPORTED);
    // The first MFXInit succeeds and the second, the reopening as software, fails. The core is
    // then left with a session value that it has already closed and must not pass to the SDK
    // again, not even from its destructor, which is why the log is read after the reset.
    script.Fail("MFXInit", 2, MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(Create(), MFX_ERR_UNSUPPORTED);
    core.reset();
    const auto inits = script.Calls("MFXInit");
    ASSERT_EQ(inits.size(), 2u);
    bool closed = false;
    for (const ScriptedCall& call : script.Calls()) {
        // Only the first close sets the flag. A second close of the same session falls into the
        // other branch and fails the test like any other late use.
        if (call.name == "MFXClose" && call.session == inits[0].session && !closed) {
            closed = true;
        } else if (closed) {
            EXPECT_NE(call.session, inits[0].session) << call.name << " on the closed session";
        }
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(script.Count("MFXVideoUSER_UnLoad"), 0);
}

// Both plug-ins are refused while registration is left to succeed. A plug-in that came in through
// Register has to leave through Unregister, not UnLoad, so the two counts at the end must be 1 and
// 0.
TEST_F(CoreTest, TheKernelModuleBesideTheLibraryIsTheLastResort)
{
    script.RefuseAllPlugins();
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    const auto registers = script.Calls("MFXVideoUSER_Register");
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(registers[0].type, static_cast<mfxU32>(MFX_PLUGINTYPE_VIDEO_ENCODE));
    ASSERT_NE(core->m_UserPlugin.pKernelLoader, nullptr);
    core.reset();
    EXPECT_EQ(script.Count("MFXVideoUSER_Unregister"), 1);
    EXPECT_EQ(script.Count("MFXVideoUSER_UnLoad"), 0);
}

TEST_F(CoreTest, DirectFramesArriveInOrderThroughABusyDeviceAndADelay)
{
    script.SetEncoderDelay(3);
    script.DeviceBusy("MFXVideoENCODE_EncodeFrameAsync", 3);
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    // The limit must be set before Init, which passes it to the bitstream pool. With 4 bitstreams,
    // the 12 frames can get through only if delivered bitstreams return to the pool.
    core->m_nSuggestedSurfaces = 4;
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    EXPECT_EQ(core->m_bUseVpp, 0);
    EXPECT_EQ(core->m_pSurfaces, nullptr);
    EXPECT_EQ(core->m_BitstreamPool.GetMaxCount(), 4u);
    // MFX_ERR_MORE_DATA is the regular end of a drain: the encoder has no more output. With a
    // delay of 3, the last three pictures come out only while draining, so 12 frames in the
    // collector show that none was lost there.
    EXPECT_EQ(EncodeAndDrain(*core, vpp.vpp.In, 12), MFX_ERR_MORE_DATA);
    const auto frames = collector.Frames();
    ASSERT_EQ(frames.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(frames[k].index, static_cast<mfxU32>(k));
        EXPECT_EQ(frames[k].timeStamp, 3000 * k);
    }
}

TEST_F(CoreTest, HeldInputsAreReleasedExactlyOnce)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    script.HoldSurfaces();
    std::vector<Input> inputs;
    // Without the reservation a growing vector would move inputs that have already been submitted.
    inputs.reserve(4);
    for (int k = 0; k < 4; ++k) {
        inputs.emplace_back(vpp.vpp.In, 3000 * k);
        // The core sets this flag when it keeps the sample. It is cleared before each submission
        // so that the 1 seen afterwards comes from this very call.
        core->m_bInputHeld = 0;
        ASSERT_EQ(core->EncodeFrame(inputs[k].sample.get(), inputs[k].surface), MFX_ERR_NONE);
        EXPECT_EQ(core->m_bInputHeld, 1);
        inputs[k].Settle(*core);
    }
    // All four frames are delivered, yet each sample still has two references, the test's and the
    // core's. Delivery alone must not release an input, because the SDK may go on reading a locked
    // surface.
    ASSERT_TRUE(Eventually([&] { return collector.Frames().size() == 4; }));
    for (const Input& input : inputs) {
        EXPECT_EQ(input.sample->references, 2);  // kept while the SDK holds the surface
    }
    script.ReleaseSurfaces();
    // No further call is made, so the core has to notice the unlocked surfaces by itself. Waiting
    // for the last input is enough because inputs are released in the order of submission; the
    // earlier ones are then checked without a wait.
    ASSERT_TRUE(Eventually([&] { return inputs[3].sample->references == 1; }));
    for (const Input& input : inputs) {
        EXPECT_EQ(input.sample->references, 1);
        EXPECT_EQ(input.sample->releases, 1);
    }

    // Close releases what the SDK still holds, once.
    script.HoldSurfaces();
    Input last(vpp.vpp.In, 99);
    core->m_bInputHeld = 0;
    ASSERT_EQ(core->EncodeFrame(last.sample.get(), last.surface), MFX_ERR_NONE);
    last.Settle(*core);
    // The script still locks the surface at this point. Stop has to give the reference back all
    // the same, since nobody would do it afterwards, and a count of one release excludes a second
    // one.
    core->Stop();
    EXPECT_EQ(last.sample->references, 1);
    EXPECT_EQ(last.sample->releases, 1);
    script.ReleaseSurfaces();
}

TEST_F(CoreTest, ADeliveryFailureKeepsAnInputThatTheSdkStillLocks)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    script.HoldSurfaces();
    // The notifier's error reaches the core on the delivery thread, after EncodeFrame has returned
    // success. It therefore shows first in the encoder state and then as the answer to the next
    // submission.
    collector.answer = MFX_ERR_MEMORY_ALLOC;
    Input input(vpp.vpp.In, 0);
    core->m_bInputHeld = 0;
    ASSERT_EQ(core->EncodeFrame(input.sample.get(), input.surface), MFX_ERR_NONE);
    input.Settle(*core);
    ASSERT_TRUE(Eventually([&] { return core->m_EncoderState == ENCODER_STATE_FAILED; }));
    EXPECT_EQ(input.sample->references, 2) << "released while its surface is locked";
    Input next(vpp.vpp.In, 1);
    EXPECT_EQ(core->EncodeFrame(next.sample.get(), next.surface), MFX_ERR_MEMORY_ALLOC);
    next.Settle(*core);
    // After the failure the input stayed referenced, because its surface was locked. Stop is what
    // finally returns it.
    core->Stop();
    EXPECT_EQ(input.sample->references, 1);
    EXPECT_EQ(input.sample->releases, 1);
    script.ReleaseSurfaces();
}

TEST_F(CoreTest, AFailureAtEachSdkCallLeavesACoreThatInitialisesAgain)
{
    // The route selects the input format. Direct takes NV12 of the encoder's size, Stage sends
    // YUY2 through the SDK's VPP, and Chain sends RGB4 through the plug-in. Vbr is the direct
    // route with a variable rate, needed because Init then also calls MFXVideoENCODE_Reset.
    enum class Route { Direct, Stage, Chain, Vbr };
    struct Case {
        const char* call;
        Route route;
        bool whileEncoding;  // else during Init
        mfxStatus status;
    };
    const Case cases[] = {
        {"MFXVideoENCODE_Query", Route::Direct, false, MFX_ERR_UNSUPPORTED},
        {"MFXVideoENCODE_Init", Route::Direct, false, MFX_ERR_INVALID_VIDEO_PARAM},
        {"MFXVideoENCODE_GetVideoParam", Route::Direct, false, MFX_ERR_DEVICE_FAILED},
        {"MFXVideoENCODE_Reset", Route::Vbr, false, MFX_ERR_INVALID_VIDEO_PARAM},
        {"MFXVideoENCODE_Init", Route::Stage, false, MFX_ERR_INVALID_VIDEO_PARAM},
        {"MFXVideoVPP_Init", Route::Stage, false, MFX_ERR_INCOMPATIBLE_VIDEO_PARAM},
        {"MFXVideoENCODE_EncodeFrameAsync", Route::Direct, true, MFX_ERR_DEVICE_FAILED},
        {"MFXVideoVPP_RunFrameVPPAsync", Route::Stage, true, MFX_ERR_DEVICE_FAILED},
        {"MFXVideoUSER_ProcessFrameAsync", Route::Chain, true, MFX_ERR_DEVICE_FAILED},
    };
    const mfxFrameInfo yuy2 = FrameInfo(MFX_FOURCC_YUY2, 64, 64);
    const mfxFrameInfo rgb = FrameInfo(MFX_FOURCC_RGB4, 64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Rebuilding the script in place gives each case fresh call counts and no leftover
        // failures, at the address the fixture already uses. No core may exist meanwhile: the
        // first pass has none yet, and later passes reset theirs at the end of the loop body.
        script.~ScriptedRuntime();
        new (&script) ScriptedRuntime;
        // The list is written directly here, as no delivery thread runs between two cases.
        collector.frames.clear();
        ASSERT_EQ(Create(), MFX_ERR_NONE);
        // The second option asks for the plug-in chain. It must be in place before Init, where the
        // route is chosen.
        core->m_CscOptions = {0, c.route == Route::Chain ? 1u : 0u};
        const mfxFrameInfo input = c.route == Route::Stage   ? yuy2
                                   : c.route == Route::Chain ? rgb
                                                             : FrameInfo(MFX_FOURCC_NV12, 64, 64);
        // Fills in both parameter sets anew on each call, so that nothing the failed Init wrote
        // into them can carry over to the repetition.
        auto init = [&] {
            enc = EncoderParams(64, 64);
            if (c.route == Route::Vbr) {
                enc.mfx.RateControlMethod = MFX_RATECONTROL_VBR;
                enc.mfx.TargetKbps = enc.mfx.MaxKbps = 300;
            }
            vpp = VppParams(input, enc.mfx.FrameInfo);
            return Track(core->Init(&enc, &vpp, &collector, FALSE));
        };
        if (c.whileEncoding) {
            ASSERT_EQ(init(), MFX_ERR_NONE);
            // Call numbers count from the creation of the script, so one more than the present
            // count means the next call. The cases that fail during Init can simply use 1.
            script.Fail(c.call, script.Count(c.call) + 1, c.status);
            Input frame(input, 0);
            core->m_bInputHeld = 0;
            EXPECT_EQ(core->EncodeFrame(frame.sample.get(), frame.surface), c.status);
            frame.Settle(*core);
            core->Stop();
        } else {
            // A failing Init has to clean up by itself, as Stop is not called in this branch: no
            // thread and no surfaces may remain before the same core is initialised again.
            script.Fail(c.call, 1, c.status);
            EXPECT_EQ(init(), c.status);
            EXPECT_EQ(core->m_bInitialized, 0);
            EXPECT_EQ(core->m_hDeliveryThread, nullptr);
            EXPECT_EQ(core->m_pSurfaces, nullptr);
        }
        // The scripted failure hit one call only, so the same core must now start and encode. The
        // 3 frames counted below also show that the failed submission delivered nothing.
        ASSERT_EQ(init(), MFX_ERR_NONE);
        EXPECT_EQ(EncodeAndDrain(*core, input, 3), MFX_ERR_MORE_DATA);
        EXPECT_EQ(collector.Frames().size(), 3u);
        core.reset();
        EXPECT_EQ(script.OpenSessions(), 0);
    }
}

TEST_F(CoreTest, ACoreWhoseSessionDidNotOpenRefusesWorkAndGoesCleanly)
{
    script.Fail("MFXInit", 1, MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(Create(), MFX_ERR_UNSUPPORTED);
    // Without a session there is no encoder object, so Init and EncodeFrame have to refuse before
    // they would use it.
    EXPECT_EQ(core->m_pmfxENC, nullptr);
    mfxVideoParam par = EncoderParams();
    mfxVideoParam stage = VppParams(par.mfx.FrameInfo, par.mfx.FrameInfo);
    EXPECT_EQ(core->Init(&par, &stage, &collector, FALSE), MFX_ERR_NOT_INITIALIZED);
    Input input(par.mfx.FrameInfo, 0);
    EXPECT_EQ(core->EncodeFrame(input.sample.get(), input.surface), MFX_ERR_NOT_INITIALIZED);
    input.Settle(*core);
}

TEST_F(CoreTest, FailuresWhileEncodingAreReturnedUntilTheNextInit)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    // This error arises inside the submission itself, which returns it at once. It does not stick:
    // the next frame is accepted.
    script.Fail("MFXVideoENCODE_EncodeFrameAsync", 1, MFX_ERR_DEVICE_FAILED);
    Input first(vpp.vpp.In, 0);
    EXPECT_EQ(core->EncodeFrame(first.sample.get(), first.surface), MFX_ERR_DEVICE_FAILED);
    first.Settle(*core);

    // The first frame never reached the encoder, so the first synchronisation belongs to the
    // second frame. It runs on the delivery thread: the submission has already answered success,
    // and the error is kept in m_StickyError for the following one.
    script.Fail("MFXVideoCORE_SyncOperation", 1, MFX_ERR_DEVICE_FAILED);
    Input second(vpp.vpp.In, 1);
    EXPECT_EQ(core->EncodeFrame(second.sample.get(), second.surface), MFX_ERR_NONE);
    second.Settle(*core);
    ASSERT_TRUE(Eventually([&] { return core->m_StickyError == MFX_ERR_DEVICE_FAILED; }));
    EXPECT_EQ(core->m_EncoderState, ENCODER_STATE_FAILED);
    Input third(vpp.vpp.In, 2);
    EXPECT_EQ(core->EncodeFrame(third.sample.get(), third.surface), MFX_ERR_DEVICE_FAILED);
    third.Settle(*core);

    // No Stop comes before this Init, which has to clear the sticky error by itself. The collector
    // then holds the 2 new frames alone, since neither failed frame was delivered.
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    EXPECT_EQ(core->m_StickyError, MFX_ERR_NONE);
    EXPECT_EQ(EncodeAndDrain(*core, vpp.vpp.In, 2), MFX_ERR_MORE_DATA);
    EXPECT_EQ(collector.Frames().size(), 2u);
}

TEST_F(CoreTest, ANotifierAnswerOfTwoEndsTheNextSubmission)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    // Errors in mfxStatus are negative. The positive 2 shows that such an answer also ends the
    // encoding and comes back unchanged from the next submission.
    collector.answer = 2;
    Input first(vpp.vpp.In, 0);
    ASSERT_EQ(core->EncodeFrame(first.sample.get(), first.surface), MFX_ERR_NONE);
    first.Settle(*core);
    ASSERT_TRUE(Eventually([&] { return core->m_EncoderState == ENCODER_STATE_FAILED; }));
    Input second(vpp.vpp.In, 1);
    EXPECT_EQ(core->EncodeFrame(second.sample.get(), second.surface), static_cast<mfxStatus>(2));
    second.Settle(*core);
    core->Stop();
}

TEST_F(CoreTest, StoppedAndFailedStatesRefuseFrames)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    Input input(vpp.vpp.In, 0);
    // The states are written directly, without a real stop. A stopped encoder and one about to
    // stop must give different answers, and the encoder must not be called for either, so one
    // input can serve both attempts.
    core->m_EncoderState = ENCODER_STATE_STOPPED;
    EXPECT_EQ(core->EncodeFrame(input.sample.get(), input.surface), MFX_ERR_STOPPED);
    core->m_EncoderState = ENCODER_STATE_STOPPING;
    EXPECT_EQ(core->EncodeFrame(input.sample.get(), input.surface), MFX_ERR_ABORTED);
    input.Settle(*core);
    EXPECT_EQ(script.Count("MFXVideoENCODE_EncodeFrameAsync"), 0);
    // 7 is not a known state; the text then gives the number in decimal and in hexadecimal.
    EXPECT_STREQ(GetEncoderStateName(7), "Unknown encoder state (7=0x00000007)");
    EXPECT_STREQ(GetEncoderStateName(ENCODER_STATE_STOPPING),
                 "ENCODER_STATE_STOPPING [the encoder is about to stop]");
}

TEST_F(CoreTest, AnInitAfterAStopWithoutThreadStartsADeliveryThreadThatRuns)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    script.Fail("MFXVideoENCODE_Init", 1, MFX_ERR_INVALID_VIDEO_PARAM);
    ASSERT_EQ(InitDirect(), MFX_ERR_INVALID_VIDEO_PARAM);
    // The engine stops streaming; with no thread to join, the state stays as the engine left it.
    core->m_EncoderState = ENCODER_STATE_STOPPED;
    core->Stop();
    // Init finds ENCODER_STATE_STOPPED left over and has to replace it. In that state EncodeFrame
    // answers MFX_ERR_STOPPED, and no frame would arrive.
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    EXPECT_EQ(EncodeAndDrain(*core, vpp.vpp.In, 3), MFX_ERR_MORE_DATA);
    EXPECT_EQ(collector.Frames().size(), 3u);
}

TEST_F(CoreTest, ThePoolKeepsALimitWhenTheRouteChangesBack)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    // The suggestion is made once, before the first Init. The route then goes from direct to stage
    // and back, and the third Init must still end up with a limit above 0 for the pool.
    core->m_nSuggestedSurfaces = 3;
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    ASSERT_EQ(InitFrom(FrameInfo(MFX_FOURCC_YUY2, 64, 64)), MFX_ERR_NONE);
    ASSERT_NE(core->m_pSurfaces, nullptr);
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    EXPECT_GT(core->m_BitstreamPool.GetMaxCount(), 0u);
    EXPECT_EQ(EncodeAndDrain(*core, vpp.vpp.In, 3), MFX_ERR_MORE_DATA);
    EXPECT_EQ(collector.Frames().size(), 3u);
}

TEST_F(CoreTest, TheSdkStageConvertsIntoOwnSurfaces)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    const mfxFrameInfo yuy2 = FrameInfo(MFX_FOURCC_YUY2, 64, 64);
    ASSERT_EQ(InitFrom(yuy2), MFX_ERR_NONE);
    EXPECT_EQ(core->m_bUseVpp, 1);
    ASSERT_GT(core->m_nSurfaces, 0);
    const auto inits = script.Calls("MFXVideoVPP_Init");
    ASSERT_EQ(inits.size(), 1u);
    // The one extension buffer lists VPP filters that the SDK is not to apply, so the stage does
    // not add them to the conversion.
    EXPECT_EQ(inits[0].extBuffers, std::vector<mfxU32>{MFX_EXTBUFF_VPP_DONOTUSE});
    // The drain stops the core, which frees its surfaces: their addresses are taken first.
    const std::set<const void*> own(core->m_pSurfaces, core->m_pSurfaces + core->m_nSurfaces);
    EXPECT_EQ(EncodeAndDrain(*core, yuy2, 5), MFX_ERR_MORE_DATA);
    const auto frames = collector.Frames();
    ASSERT_EQ(frames.size(), 5u);
    int encoded = 0;
    for (const ScriptedCall& call : script.Calls("MFXVideoENCODE_EncodeFrameAsync")) {
        // Draining calls the encoder with a null surface; those calls are skipped, so the count
        // covers real pictures only.
        if (call.in) {
            EXPECT_EQ(own.count(call.in), 1u) << "the encoder got a surface that is not the core's own";
            EXPECT_EQ(call.surface->Info.FourCC, static_cast<mfxU32>(MFX_FOURCC_NV12));
            ++encoded;
        }
    }
    EXPECT_EQ(encoded, 5);
    for (const ScriptedCall& call : script.Calls("MFXVideoVPP_RunFrameVPPAsync")) {
        EXPECT_EQ(own.count(call.out), 1u) << "the stage wrote elsewhere than into the core's surfaces";
    }
    EXPECT_EQ(frames[4].timeStamp, 4 * 3000);
}

TEST_F(CoreTest, AFrameThatTheStageHoldsIsNotAnEndOfStream)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    const mfxFrameInfo yuy2 = FrameInfo(MFX_FOURCC_YUY2, 64, 64);
    ASSERT_EQ(InitFrom(yuy2), MFX_ERR_NONE);
    // The stage keeps the second input and has no output for it. The core must pass
    // MFX_ERR_MORE_DATA on to its caller without calling the encoder, for which a null surface
    // means the end of the stream.
    script.Fail("MFXVideoVPP_RunFrameVPPAsync", 2, MFX_ERR_MORE_DATA);
    std::vector<Input> inputs;
    inputs.reserve(3);
    std::vector<mfxStatus> results;
    for (int k = 0; k < 3; ++k) {
        inputs.emplace_back(yuy2, 3000 * k);
        core->m_bInputHeld = 0;
        results.push_back(core->EncodeFrame(inputs[k].sample.get(), inputs[k].surface));
        inputs[k].Settle(*core);
    }
    EXPECT_EQ(results, (std::vector<mfxStatus>{MFX_ERR_NONE, MFX_ERR_MORE_DATA, MFX_ERR_NONE}));
    for (const ScriptedCall& call : script.Calls("MFXVideoENCODE_EncodeFrameAsync")) {
        EXPECT_NE(call.in, nullptr) << "a null surface would end the stream";
    }
    // Three inputs give two frames. The test ends with Stop and not with a drain, because a drain
    // would itself submit null surfaces and blur the check above.
    ASSERT_TRUE(Eventually([&] { return collector.Frames().size() == 2; }));
    core->Stop();
}

// The encoder keeps that many pictures for its look-ahead, answering MFX_ERR_MORE_DATA meanwhile.
class StageCycleTest : public CoreTest, public testing::WithParamInterface<int> {};

TEST_P(StageCycleTest, SeveralStageOutputsForOneInputAllReachTheEncoder)
{
    script.SetEncoderDelay(GetParam());
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    const mfxFrameInfo yuy2 = FrameInfo(MFX_FOURCC_YUY2, 64, 64);
    ASSERT_EQ(InitFrom(yuy2), MFX_ERR_NONE);
    // Three outputs of the first input, two of the second.
    script.Answer("MFXVideoVPP_RunFrameVPPAsync", 1, MFX_ERR_MORE_SURFACE);
    script.Answer("MFXVideoVPP_RunFrameVPPAsync", 2, MFX_ERR_MORE_SURFACE);
    script.Answer("MFXVideoVPP_RunFrameVPPAsync", 4, MFX_ERR_MORE_SURFACE);
    // MFX_ERR_MORE_SURFACE asks for another call with the same input and a new output. Calls 1 to
    // 3 serve the first input and calls 4 and 5 the second, which makes 3 + 2 = 5 pictures. The
    // call count of 5 also shows that the drain adds no stage call.
    EXPECT_EQ(EncodeAndDrain(*core, yuy2, 2), MFX_ERR_MORE_DATA);
    EXPECT_EQ(collector.Frames().size(), 5u);
    EXPECT_EQ(script.Count("MFXVideoVPP_RunFrameVPPAsync"), 5);
}

// With 0 the encoder answers each picture at once. With 1 and 3 it answers MFX_ERR_MORE_DATA in
// the middle of a cycle, which must not end it: with 3, that is the answer to all three pictures
// of the first input.
INSTANTIATE_TEST_SUITE_P(Delays, StageCycleTest, testing::Values(0, 1, 3));

TEST_F(CoreTest, AnEncoderErrorEndsTheCycleOfStageOutputs)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    const mfxFrameInfo yuy2 = FrameInfo(MFX_FOURCC_YUY2, 64, 64);
    ASSERT_EQ(InitFrom(yuy2), MFX_ERR_NONE);
    // The stage asks for another surface on each call, so it never ends the cycle; only the error
    // from the encoder's second call can do that.
    script.FailFrom("MFXVideoVPP_RunFrameVPPAsync", 1, MFX_ERR_MORE_SURFACE);
    script.Fail("MFXVideoENCODE_EncodeFrameAsync", 2, MFX_ERR_DEVICE_FAILED);
    Input input(yuy2, 0);
    // The submission runs on its own thread so that a limited wait can tell an endless cycle from
    // a result.
    auto result =
        std::async(std::launch::async, [&] { return core->EncodeFrame(input.sample.get(), input.surface); });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the cycle did not end";
    EXPECT_EQ(result.get(), MFX_ERR_DEVICE_FAILED);
    input.Settle(*core);
    EXPECT_EQ(script.Count("MFXVideoENCODE_EncodeFrameAsync"), 2);
    core->Stop();
}

TEST_F(CoreTest, ANewBitRateRescalesTheBufferAndARefusedOneChangesNothing)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    enc = EncoderParams();
    enc.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    enc.mfx.TargetKbps = enc.mfx.MaxKbps = 500;
    enc.mfx.InitialDelayInKB = 0;
    enc.mfx.BufferSizeInKB = 1001;
    vpp = VppParams(enc.mfx.FrameInfo, enc.mfx.FrameInfo);
    ASSERT_EQ(Track(core->Init(&enc, &vpp, &collector, FALSE)), MFX_ERR_NONE);

    // 80,000 kbit/s: multiplier 2, so the buffer of 1,001 kB is 501 units of 2 kB.
    mfxVideoParam rate = enc;
    // The rate fields have 16 bits and cannot hold 80,000, so the rate is given as 40,000 units of
    // 2. The multiplier scales the buffer size too, which is why the core has to convert it: 1,001
    // / 2 = 500.5, rounded up to 501 so that the buffer does not shrink.
    rate.mfx.BRCParamMultiplier = 2;
    rate.mfx.TargetKbps = 40000;
    ASSERT_EQ(core->ChangeBitrate(&rate), MFX_ERR_NONE);
    const std::vector<ScriptedCall> resets = script.Calls("MFXVideoENCODE_Reset");
    ASSERT_FALSE(resets.empty());
    EXPECT_EQ(resets.back().param->mfx.BRCParamMultiplier, 2);
    EXPECT_EQ(resets.back().param->mfx.BufferSizeInKB, 501);
    EXPECT_EQ(resets.back().param->mfx.TargetKbps, 40000);
    // The core and the caller hold what the encoder answers.
    EXPECT_EQ(core->m_EncoderParams.mfx.BufferSizeInKB, 501);
    EXPECT_EQ(rate.mfx.BufferSizeInKB, 501);

    // A refused change leaves the parameters in force.
    script.Fail("MFXVideoENCODE_Reset", script.Count("MFXVideoENCODE_Reset") + 1,
                MFX_ERR_INCOMPATIBLE_VIDEO_PARAM);
    mfxVideoParam refused = rate;
    refused.mfx.BRCParamMultiplier = 0;
    refused.mfx.TargetKbps = 2000;
    EXPECT_EQ(core->ChangeBitrate(&refused), MFX_ERR_INCOMPATIBLE_VIDEO_PARAM);
    // Multiplier, rate and buffer size have meaning only together: 40,000 stands for 80,000 kbit/s
    // with a multiplier of 2, but for half of that with 1. After a refusal all three must
    // therefore still be the old ones.
    EXPECT_EQ(core->m_EncoderParams.mfx.BRCParamMultiplier, 2);
    EXPECT_EQ(core->m_EncoderParams.mfx.TargetKbps, 40000);
    EXPECT_EQ(core->m_EncoderParams.mfx.BufferSizeInKB, 501);

    // Frames go on with bitstreams of the size in force.
    EXPECT_EQ(EncodeAndDrain(*core, enc.mfx.FrameInfo, 3), MFX_ERR_MORE_DATA);
    EXPECT_EQ(collector.Frames().size(), 3u);
}

TEST_F(CoreTest, AFlushEndsTheWaitForABitstream)
{
    script.HoldTasks();
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    // With a limit of one bitstream and its task held, the first frame keeps the pool empty and
    // the second submission has to wait.
    core->m_nSuggestedSurfaces = 1;
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    Input first(vpp.vpp.In, 0), second(vpp.vpp.In, 1);
    core->m_bInputHeld = 0;
    ASSERT_EQ(core->EncodeFrame(first.sample.get(), first.surface), MFX_ERR_NONE);
    first.Settle(*core);
    auto waiting = std::async(std::launch::async,
                              [&] { return core->EncodeFrame(second.sample.get(), second.surface); });
    // A timeout is the expected result here: it shows that the submission really waits before the
    // flush flag is set.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    core->m_bFlushing = 1;
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), MFX_ERR_STOPPED);
    second.Settle(*core);
    // The held task is let go before Stop, so that the delivery thread can finish with it.
    script.ReleaseTasks();
    core->Stop();
}

TEST_F(CoreTest, TheConverterRouteRefusesAnotherSize)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    enc = EncoderParams(64, 64);
    enc.mfx.FrameInfo.Height = 96;  // padded, so the SDK stage cannot take it
    // The input is 64×48 and the encoder's picture 64×64. The SDK stage is ruled out by the padded
    // height, and the converter that remains does not scale, so Init has to refuse and leave
    // neither converter nor surfaces.
    vpp = VppParams(FrameInfo(MFX_FOURCC_YUY2, 64, 48), enc.mfx.FrameInfo);
    EXPECT_EQ(core->Init(&enc, &vpp, &collector, FALSE), MFX_ERR_INVALID_VIDEO_PARAM);
    EXPECT_EQ(core->m_pConverter, nullptr);
    EXPECT_EQ(core->m_pSurfaces, nullptr);
}

TEST_F(CoreTest, BottomUpRgbGoesThroughThePluginChain)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    core->m_CscOptions = {1, 1};
    mfxFrameInfo rgb = FrameInfo(MFX_FOURCC_RGB4, 64, 64);
    rgb.CropH = 65;  // stored bottom-up: the picture keeps its odd height
    const mfxStatus initialised = InitFrom(rgb);
    ASSERT_EQ(initialised, MFX_ERR_NONE);
    ASSERT_EQ(core->m_bUseVpp, 1);
    ASSERT_TRUE(core->m_pVpp->IsPluginChain());
    const auto registers = script.Calls("MFXVideoUSER_Register");
    // The encoder plug-in came in through MFXVideoUSER_Load, so the single registration is that of
    // the conversion plug-in, as its type confirms.
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(registers[0].type, static_cast<mfxU32>(MFX_PLUGINTYPE_VIDEO_GENERAL));
    // The stage behind the plug-in goes from NV12 at the input's geometry to the encoder's frames.
    const auto stage = script.Calls("MFXVideoVPP_Init");
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(stage[0].param->vpp.In.FourCC, static_cast<mfxU32>(MFX_FOURCC_NV12));
    EXPECT_EQ(stage[0].param->vpp.In.CropH, 64);  // its even part: the plug-in converts 2×2 blocks
    EXPECT_EQ(stage[0].param->vpp.Out.CropH, 64);

    EXPECT_EQ(EncodeAndDrain(*core, rgb, 4), MFX_ERR_MORE_DATA);
    const auto frames = collector.Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3].timeStamp, 3 * 3000);
    EXPECT_EQ(script.Count("MFXVideoUSER_ProcessFrameAsync"), 4);
    // Every frame reference that the plug-in took it gave back.
    EXPECT_EQ(script.Count("IncreaseReference"), script.Count("DecreaseReference"));
    // The drain has stopped the core, and that already removes the conversion plug-in although the
    // core object still exists.
    EXPECT_EQ(script.Count("MFXVideoUSER_Unregister"), 1);
}

namespace {

// A picture whose bitmap is taller than the picture: the chroma plane begins after all the bitmap's rows.
struct TallNv12 {
    // The pixel buffer must have room for width × bitmapRows bytes of luma plus width × height / 2
    // of chroma. For 64×60 with 62 rows that is 3,968 + 1,920 = 5,888 bytes.
    TallNv12(mfxU16 width, mfxU16 height, mfxU16 bitmapRows) : info(FrameInfo(MFX_FOURCC_NV12, width, height))
    {
        input = std::make_unique<Input>(info, 0);
        mfxU8* p = input->sample->pixels.data();
        for (int i = 0; i < width * bitmapRows; ++i) {
            p[i] = static_cast<mfxU8>(16 + i % 200);
        }
        chroma = p + width * bitmapRows;
        // Luma values rise and chroma values fall, so a wrong plane start shows. Chroma taken
        // right after the 60 picture rows, at offset 3,840, would begin with 16 + 3,840 % 200 = 56
        // from a spare row, while the real plane, at 3,968, begins with 255.
        for (int i = 0; i < width * height / 2; ++i) {
            chroma[i] = static_cast<mfxU8>(255 - i % 100);
        }
        // The surface gets the real start of the plane, which cannot be worked out from the
        // picture's height.
        input->surface->Data.UV = chroma;
    }
    mfxFrameInfo info;
    std::unique_ptr<Input> input;
    // Points into the input's pixels, so it is valid only as long as the input lives and its
    // buffer is not resized.
    mfxU8* chroma;
};

}  // namespace

TEST_F(CoreTest, APaddedPictureGoesThroughTheOwnConverterWithItsRealPlanes)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    TallNv12 picture(64, 60, 62);
    enc = EncoderParams(64, 60);
    enc.mfx.FrameInfo.Height = 64;  // padded for the encoder: the SDK stage cannot take it
    vpp = VppParams(picture.info, enc.mfx.FrameInfo);
    ASSERT_EQ(Track(core->Init(&enc, &vpp, &collector, FALSE)), MFX_ERR_NONE);
    ASSERT_NE(core->m_pConverter, nullptr);
    EXPECT_EQ(core->m_bUseVpp, 0);
    script.HoldTasks();  // keeps the own surface as the converter left it
    core->m_bInputHeld = 0;
    ASSERT_EQ(core->EncodeFrame(picture.input->sample.get(), picture.input->surface), MFX_ERR_NONE);
    picture.input->Settle(*core);
    const mfxFrameSurface1* own = nullptr;
    // The held task keeps its surface locked. Just one frame was submitted, so the locked surface
    // is the one the converter wrote to.
    for (mfxU16 i = 0; i < core->m_nSurfaces; ++i) {
        if (core->m_pSurfaces[i]->Data.Locked) {
            own = core->m_pSurfaces[i];
        }
    }
    ASSERT_NE(own, nullptr);
    const mfxU8* y = picture.input->sample->pixels.data();
    for (int row = 0; row < 60; ++row) {
        // The source rows are 64 bytes apart, while the own surface has a pitch of its own, so
        // rows are compared one by one and padding stays out of it.
        ASSERT_EQ(std::memcmp(own->Data.Y + row * own->Data.Pitch, y + row * 64, 64), 0)
            << "luma row " << row;
    }
    for (int row = 0; row < 30; ++row) {
        ASSERT_EQ(std::memcmp(own->Data.UV + row * own->Data.Pitch, picture.chroma + row * 64, 64), 0)
            << "chroma row " << row;
    }
    script.ReleaseTasks();
    ASSERT_TRUE(Eventually([&] { return collector.Frames().size() == 1; }));
    core->Stop();
}

TEST_F(CoreTest, ABottomUpPictureIsConvertedFromItsLastRowInMemory)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    // The first option marks the RGB picture as bottom-up; with the second at 0 the plug-in chain
    // is not asked for. The encoder height of 32 for a picture of 16 rows then leads to the own
    // converter.
    core->m_CscOptions = {1, 0};
    constexpr mfxU16 W = 32, H = 16, PITCH = 4 * W + 32;  // rows with room after the pixels
    mfxFrameInfo rgb = FrameInfo(MFX_FOURCC_RGB4, W, H);
    enc = EncoderParams(W, H);
    enc.mfx.FrameInfo.Height = 32;
    vpp = VppParams(rgb, enc.mfx.FrameInfo);
    ASSERT_EQ(Track(core->Init(&enc, &vpp, &collector, FALSE)), MFX_ERR_NONE);
    ASSERT_NE(core->m_pConverter, nullptr);

    Input input(rgb, 0);
    // The buffer grows to 160 × 16 = 2,560 bytes and may move, so the surface's pointers and pitch
    // have to be set again after this.
    input.sample->pixels.assign(PITCH * H, 0);
    mfxU8* p = input.sample->pixels.data();
    for (int row = 0; row < H; ++row) {
        for (int x = 0; x < W; ++x) {
            mfxU8* px = p + row * PITCH + 4 * x;
            // The values stay within a byte: at most 15 × 15 = 225, 31 × 7 = 217, and at least 255
            // - 150 = 105. Two of the channels change with the row, so a picture converted the
            // wrong way up cannot match.
            px[0] = static_cast<mfxU8>(row * 15);
            px[1] = static_cast<mfxU8>(x * 7);
            px[2] = static_cast<mfxU8>(255 - row * 10);
        }
    }
    input.surface->Data.R = p;
    input.surface->Data.G = p + 4;
    input.surface->Data.B = p + 8;
    input.surface->Data.Pitch = PITCH;

    // The same picture, top-down and tight, through a converter of its own.
    std::vector<mfxU8> flipped(4 * W * H);
    for (int row = 0; row < H; ++row) {
        // Row 0 of the copy comes from row 15 in memory, at offset 15 × 160 = 2,400. Only the 128
        // bytes of pixels are taken, not the 32 behind them.
        std::memcpy(&flipped[4 * W * row], p + (H - 1 - row) * PITCH, 4 * W);
    }
    CColorSpaceConverter* reference = nullptr;
    ASSERT_EQ(CColorSpaceConverter::Create(VIDEOFORMAT_RGB32, VIDEOFORMAT_NV12, FALSE, &reference), S_OK);
    // NV12 takes 32 × 16 × 3 / 2 = 768 bytes: 512 of luma, then 256 of interleaved chroma.
    std::vector<mfxU8> expected(W * H * 3 / 2);
    ASSERT_EQ(reference->Convert(flipped.data(), expected.data(), W, H, 4 * W, H, W, H, W, H), S_OK);
    delete reference;

    script.HoldTasks();
    core->m_bInputHeld = 0;
    ASSERT_EQ(core->EncodeFrame(input.sample.get(), input.surface), MFX_ERR_NONE);
    input.Settle(*core);
    const mfxFrameSurface1* own = nullptr;
    for (mfxU16 i = 0; i < core->m_nSurfaces; ++i) {
        if (core->m_pSurfaces[i]->Data.Locked) {
            own = core->m_pSurfaces[i];
        }
    }
    ASSERT_NE(own, nullptr);
    for (int row = 0; row < H; ++row) {
        ASSERT_EQ(std::memcmp(own->Data.Y + row * own->Data.Pitch, &expected[row * W], W), 0)
            << "row " << row;
    }
    // In the own surface chroma begins after all 32 rows of the padded height, not after the 16
    // rows of the picture. In the tight reference it begins at W * H = 512.
    const mfxU8* uv = own->Data.Y + own->Data.Pitch * own->Info.Height;
    for (int row = 0; row < H / 2; ++row) {
        ASSERT_EQ(std::memcmp(uv + row * own->Data.Pitch, &expected[W * H + row * W], W), 0)
            << "chroma " << row;
    }
    script.ReleaseTasks();
    core->Stop();
}

TEST_F(CoreTest, WhenThePluginChainCannotStartTheOwnConverterTakesItsPlace)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    core->m_CscOptions = {0, 1};
    // The encoder plug-in is loaded, not registered, so the first registration is that of the
    // chain. Init must not pass this error on but fall back to the converter, which also has to
    // cope with an input 65 wide for an encoder picture of 64.
    script.Fail("MFXVideoUSER_Register", 1, MFX_ERR_UNSUPPORTED);
    mfxFrameInfo rgb = FrameInfo(MFX_FOURCC_RGB4, 65, 64);  // odd width
    ASSERT_EQ(InitFrom(rgb), MFX_ERR_NONE);
    EXPECT_EQ(core->m_bUseVpp, 0);
    EXPECT_EQ(core->m_bUseConverter, 1);
    ASSERT_NE(core->m_pConverter, nullptr);
    EXPECT_EQ(EncodeAndDrain(*core, rgb, 3), MFX_ERR_MORE_DATA);
    EXPECT_EQ(collector.Frames().size(), 3u);
    EXPECT_EQ(script.Count("MFXVideoUSER_ProcessFrameAsync"), 0);
}

TEST_F(CoreTest, AnInputWithoutAConversionRouteFailsInit)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    enc = EncoderParams(64, 60);
    enc.mfx.FrameInfo.Height = 64;
    // The padded height rules out the SDK stage, and the converter has no way from P010 to NV12.
    // Init then reports MFX_ERR_MEMORY_ALLOC, and no delivery thread may be left running.
    vpp = VppParams(FrameInfo(MFX_FOURCC_P010, 64, 60), enc.mfx.FrameInfo);
    const mfxStatus sts = Track(core->Init(&enc, &vpp, &collector, FALSE));
    EXPECT_EQ(sts, MFX_ERR_MEMORY_ALLOC);  // no route to NV12
    EXPECT_EQ(core->m_pConverter, nullptr);
    EXPECT_EQ(core->m_hDeliveryThread, nullptr);
}

TEST_F(CoreTest, ABitstreamThatCannotBeAllocatedWhileNoneIsOutFailsTheSubmission)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
    Input input(vpp.vpp.In, 0);
    // No bitstream is in use yet, so waiting for one to come back would never end. The core has to
    // tell this from a pool that is merely exhausted, where waiting is right.
    FailNothrowAllocations(true);
    auto result =
        std::async(std::launch::async, [&] { return core->EncodeFrame(input.sample.get(), input.surface); });
    const bool ended = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Switched back before the first assertion that can leave the test, so that later tests do not
    // run with failing allocations.
    FailNothrowAllocations(false);
    ASSERT_TRUE(ended) << "the submission waits for a bitstream that nobody will give back";
    EXPECT_EQ(result.get(), MFX_ERR_MEMORY_ALLOC);
    input.Settle(*core);
    EXPECT_EQ(script.Count("MFXVideoENCODE_EncodeFrameAsync"), 0);
}

TEST_F(CoreTest, EncoderSetUpDetails)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);

    // VBR: after Init the encoder is reset with rates 10 higher, then with the rates it had.
    enc = EncoderParams();
    enc.mfx.RateControlMethod = MFX_RATECONTROL_VBR;
    enc.mfx.TargetKbps = enc.mfx.MaxKbps = 500;
    enc.AsyncDepth = 1;  // with GopRefDist 1: the low-latency option goes with Init
    vpp = VppParams(enc.mfx.FrameInfo, enc.mfx.FrameInfo);
    ASSERT_EQ(Track(core->Init(&enc, &vpp, &collector, FALSE)), MFX_ERR_NONE);
    const auto resets = script.Calls("MFXVideoENCODE_Reset");
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].param->mfx.TargetKbps, 510);
    EXPECT_EQ(resets[0].param->mfx.MaxKbps, 510);
    EXPECT_EQ(resets[1].param->mfx.TargetKbps, 500);
    const auto inits = script.Calls("MFXVideoENCODE_Init");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].extBuffers, std::vector<mfxU32>{MFX_EXTBUFF_CODING_OPTION});

    // A running encoder takes a new rate in place.
    mfxVideoParam rate = enc;
    // Only the target is raised, while the maximum was still 500. The core has to lift the maximum
    // to 800 as well, as the reset parameters show, or it would lie below the target.
    rate.mfx.TargetKbps = 800;
    EXPECT_EQ(core->ChangeBitrate(&rate), MFX_ERR_NONE);
    ASSERT_EQ(script.Count("MFXVideoENCODE_Reset"), 3);
    EXPECT_EQ(script.Calls("MFXVideoENCODE_Reset")[2].param->mfx.MaxKbps, 800);
    core->Stop();
    EXPECT_EQ(core->ChangeBitrate(&rate), MFX_ERR_NONE);  // not initialised: nothing happens
    // Two resets came from Init and one from the change of rate; the call after Stop answers
    // success without adding a fourth.
    EXPECT_EQ(script.Count("MFXVideoENCODE_Reset"), 3);

    // Rates equal as fractions are not converted by the stage: its output takes the input's form.
    mfxFrameInfo in = FrameInfo(MFX_FOURCC_YUY2, 64, 64);
    in.FrameRateExtN = 30000;
    in.FrameRateExtD = 1001;
    enc = EncoderParams();
    enc.mfx.FrameInfo.FrameRateExtN = 60000;
    // The fractions are equal although their terms differ: 30,000 × 2,002 and 60,000 × 1,001 are
    // both 60,060,000. Comparing numerators and denominators alone would make the stage convert
    // the rate.
    enc.mfx.FrameInfo.FrameRateExtD = 2002;
    vpp = VppParams(in, enc.mfx.FrameInfo);
    ASSERT_EQ(Track(core->Init(&enc, &vpp, &collector, FALSE)), MFX_ERR_NONE);
    const auto stage = script.Calls("MFXVideoVPP_Init");
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(stage[0].param->vpp.Out.FrameRateExtN, 30000u);
    EXPECT_EQ(stage[0].param->vpp.Out.FrameRateExtD, 1001u);
    core->Stop();
}

TEST_F(CoreTest, HardwareAdapterIndexes)
{
    struct Case {
        mfxIMPL impl;
        int index;
    };
    for (const Case& c :
         {Case{MFX_IMPL_HARDWARE, 0}, Case{MFX_IMPL_HARDWARE2, 1}, Case{MFX_IMPL_HARDWARE4, 3}}) {
        // The index is one less than the adapter number in the implementation value, so HARDWARE4
        // gives 3. The interface flag is added to show that it does not disturb the result. The
        // query needs no core, but it must close the session it opens.
        script.UseHardware(c.impl | MFX_IMPL_VIA_D3D9);
        EXPECT_EQ(GetHardwareAdapterIndex(), c.index) << c.impl;
    }
    EXPECT_EQ(script.OpenSessions(), 0);
}

TEST_F(CoreTest, AHardwareSessionWithADirect3DAllocatorTakesItsFramesInVideoMemory)
{
    struct Case {
        mfxIMPL impl;  // 0: the script's software sessions
        bool direct3d;
        mfxU16 pattern;
    };
    // Software first: the script cannot go back from hardware.
    for (const Case& c : {Case{0, true, MFX_IOPATTERN_IN_SYSTEM_MEMORY},
                          Case{MFX_IMPL_HARDWARE, true, MFX_IOPATTERN_IN_VIDEO_MEMORY},
                          Case{MFX_IMPL_HARDWARE2, true, MFX_IOPATTERN_IN_VIDEO_MEMORY},
                          Case{MFX_IMPL_HARDWARE3, true, MFX_IOPATTERN_IN_SYSTEM_MEMORY},
                          Case{MFX_IMPL_HARDWARE, false, MFX_IOPATTERN_IN_SYSTEM_MEMORY}}) {
        SCOPED_TRACE(testing::Message() << "impl " << c.impl << ", Direct3D " << c.direct3d);
        if (c.impl) {
            script.UseHardware(c.impl | MFX_IMPL_VIA_D3D9);
        }
        // The script is shared by all cases and its log keeps growing, so the checks look at the
        // difference from these counts.
        const size_t handlesBefore = script.Calls("MFXVideoCORE_SetHandle").size();
        const int allocatorsBefore = script.Count("MFXVideoCORE_SetFrameAllocator");
        ASSERT_EQ(Create(), MFX_ERR_NONE);
        FakeD3DAllocator direct3d;
        SysMemFrameAllocator system;
        // The two allocators have different types, so one side is cast to the common base to give
        // the conditional expression a type.
        MFXFrameAllocator* frames = c.direct3d ? static_cast<MFXFrameAllocator*>(&direct3d) : &system;
        ASSERT_EQ(core->AttachAllocator(frames), MFX_ERR_NONE);
        const auto handles = script.Calls("MFXVideoCORE_SetHandle");
        // The device manager goes to the session whenever the allocator is a Direct3D one, even
        // for a software session whose frames stay in system memory.
        ASSERT_EQ(handles.size() - handlesBefore, c.direct3d ? 1u : 0u);
        if (c.direct3d) {
            EXPECT_EQ(handles.back().type, static_cast<mfxU32>(MFX_HANDLE_D3D9_DEVICE_MANAGER));
            EXPECT_EQ(handles.back().handle, static_cast<mfxHDL>(direct3d.GetDeviceManager()));
        }
        // A second allocator changes nothing.
        FakeD3DAllocator other;
        EXPECT_EQ(core->AttachAllocator(&other), MFX_ERR_NONE);
        EXPECT_EQ(core->m_pExternalAllocator, frames);
        EXPECT_EQ(script.Count("MFXVideoCORE_SetFrameAllocator") - allocatorsBefore, 1);

        ASSERT_EQ(InitDirect(), MFX_ERR_NONE);
        EXPECT_EQ(script.Calls("MFXVideoENCODE_Init").back().param->IOPattern, c.pattern);
        // The core keeps a pointer to the allocator, which lives in the loop body. It must
        // therefore be gone before the iteration ends.
        core.reset();
    }
}

TEST_F(CoreTest, ADeviceManagerThatTheSessionRefusesFailsTheAttachment)
{
    ASSERT_EQ(Create(), MFX_ERR_NONE);
    // The default software session is enough here, since a Direct3D allocator hands over its
    // device manager there too. The SDK's status has to come back from the attachment unchanged.
    script.Fail("MFXVideoCORE_SetHandle", 1, MFX_ERR_UNDEFINED_BEHAVIOR);
    FakeD3DAllocator frames;
    EXPECT_EQ(core->AttachAllocator(&frames), MFX_ERR_UNDEFINED_BEHAVIOR);
}
