// The Media Foundation engine over the scripted SDK: streaming, times, failures and parameters.
#include <windows.h>

#include <dshow.h>
#include <dvdmedia.h>
#include <mferror.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/media/guids.h"
#include "engine/host/param_mapping.h"
#include "engine/params/media_utils.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"

namespace {

// Times count units of 100 ns, so 400,000 is 40 ms, or 25 frames a second. The expected
// FrameRateX100 of 2500 and the stage's input rate of 25 rest on this value.
constexpr LONGLONG FRAME = 400000;

// One NV12 frame: 4,096 luma bytes plus half as many for chroma, 6,144 in all. Tests with another
// size or format build their own bytes.
const std::vector<uint8_t> NV12_64(64 * 64 * 3 / 2, 0x80);

// Each test gets a new engine over a new script. Streaming has not begun when SetUp ends, so a
// test can set types, parameters or surface counts before it starts the engine.
class MfEngineScriptTest : public MfEngineTest {
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        engine = std::make_unique<TestEngine>(&hr);
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override { engine.reset(); }

    // The output is H265 at 64 x 64 whatever input is passed.
    HRESULT Start(const CMediaType& input)
    {
        return StartEngine(*engine, input, OutputType(MAKEFOURCC('H', '2', '6', '5'), 64, 64));
    }
    HRESULT Start() { return Start(InputType(KSUBTYPE_NV12, {64, 64})); }

    // The test's reference is dropped as soon as EncodeSample returns, whatever the result, so an
    // engine that needs the sample for longer must hold a reference of its own. Callers pass -1
    // for a time or duration that the sample is to lack.
    HRESULT Encode(std::span<const uint8_t> bytes, LONGLONG time, LONGLONG duration = FRAME)
    {
        IMFSample* sample = MakeSample(bytes, time, duration);
        const HRESULT hr = engine->EncodeSample(sample);
        sample->Release();
        return hr;
    }

    // Declared before the engine, so it is built first and destroyed last: the engine may still
    // call the SDK while it shuts down.
    ScriptedRuntime script;
    std::unique_ptr<TestEngine> engine;
};

// A media buffer that counts its locks.
class CountingBuffer final : public IMFMediaBuffer {
public:
    explicit CountingBuffer(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // Other interfaces are refused, IMF2DBuffer among them, so a caller has to come through
        // Lock, where the count is kept.
        if (riid == IID_IUnknown || riid == IID_IMFMediaBuffer) {
            *ppv = static_cast<IMFMediaBuffer*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRef; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because m_nRef no longer exists once the object has
        // deleted itself.
        const ULONG n = --m_nRef;
        if (n == 0) {
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE Lock(BYTE** pp, DWORD* pMax, DWORD* pCurrent) override
    {
        // Unlock takes this back, so the field holds the locks outstanding at the moment, not the
        // number of calls.
        ++locks;
        *pp = m_Bytes.data();
        // Both lengths are optional in this interface, so either pointer may be null.
        if (pMax) {
            *pMax = static_cast<DWORD>(m_Bytes.size());
        }
        if (pCurrent) {
            *pCurrent = static_cast<DWORD>(m_Bytes.size());
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override
    {
        --locks;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* p) override
    {
        *p = static_cast<DWORD>(m_Bytes.size());
        return S_OK;
    }
    // The vector fixes the length. A new one is accepted and ignored, and both length queries go
    // on giving the full size.
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* p) override { return GetCurrentLength(p); }

    // Atomic, because the test polls it while another thread may unlock the buffer.
    std::atomic<int> locks{0};

private:
    // Starts at one for the creator, who must call Release once even after a sample has taken its
    // own reference.
    std::atomic<ULONG> m_nRef{1};
    std::vector<uint8_t> m_Bytes;
};

// An adapter that cannot frame anything.
class FailingAdapter : public CBitstreamAdapter {
public:
    // The error comes back for the first bitstream already, so a single frame is enough to fail a
    // stream.
    int AdaptBitstream(mfxBitstream*, BYTE**, DWORD*, BOOL) override { return MFX_ERR_NOT_ENOUGH_BUFFER; }
};

// An adapter that notes whether the core's delivery thread still ran when it was deleted.
class WatchedAdapter : public CBitstreamAdapter {
public:
    WatchedAdapter(CBaseEncoder* pCore, bool* pDeletedWhileRunning)
        : m_pCore(pCore), m_pResult(pDeletedWhileRunning)
    {}
    // The core's thread handle is read during the adapter's destruction, so the core must still
    // exist then, and so must the bool that takes the answer.
    ~WatchedAdapter() override { *m_pResult = m_pCore->m_hDeliveryThread != nullptr; }
    // Reports a last piece and leaves the output arguments as they were; the test that uses this
    // adapter looks at its deletion, not at the output.
    int AdaptBitstream(mfxBitstream*, BYTE**, DWORD*, BOOL) override { return PIECE_LAST; }

private:
    CBaseEncoder* m_pCore;
    bool* m_pResult;
};

}  // namespace

TEST_F(MfEngineScriptTest, FramesBecomeStampedSamplesInOrder)
{
    ASSERT_EQ(Start(), S_OK);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Encode(NV12_64, i * FRAME), S_OK);
    }
    // Frames may still be inside the encoder until the drain returns; taking the output earlier
    // would make the count of five a matter of timing.
    ASSERT_EQ(engine->Drain(), S_OK);
    const std::vector<OutputSample> out = TakeOutput(*engine);
    ASSERT_EQ(out.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].time, i * FRAME);
        EXPECT_EQ(out[i].duration, FRAME);
        const std::optional<FakeFrame> frame = ReadFakeFrame(out[i].bytes);
        ASSERT_TRUE(frame);
        // The stamp inside the bitstream counts 90 kHz ticks. One frame of 400,000 units is 3,600
        // ticks, so frame 4 carries 14,400 while its sample says 1,600,000.
        EXPECT_EQ(frame->timeStamp, ReferenceTimeToMfxTime(i * FRAME));
        // The flag has to follow the key flag of the very frame it is attached to. The first
        // sample must be a clean point, since a decoder has nothing earlier to start from.
        EXPECT_EQ(out[i].cleanPoint, frame->key ? 1u : 0u);
    }
    EXPECT_EQ(out[0].cleanPoint, 1u);
    VideoEncoderStatistics stats{};
    ASSERT_EQ(engine->GetStatistics(&stats), S_OK);
    EXPECT_EQ(stats.FramesSubmitted, 5u);
    EXPECT_EQ(stats.Width, 64u);
    EXPECT_EQ(stats.FrameRateX100, 2500u);
}

TEST_F(MfEngineScriptTest, SamplesWithoutTimesOrDurations)
{
    ASSERT_EQ(Start(), S_OK);
    ASSERT_EQ(Encode(NV12_64, 2 * FRAME, -1), S_OK);  // a time without a duration keeps its time
    ASSERT_EQ(Encode(NV12_64, -1, -1), S_OK);         // no time: after the previous one, one frame long
    ASSERT_EQ(Encode(NV12_64, -5000000), S_OK);       // negative: 0, then kept rising
    ASSERT_EQ(engine->Drain(), S_OK);
    const std::vector<OutputSample> out = TakeOutput(*engine);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].time, 2 * FRAME);
    EXPECT_EQ(out[0].duration, FRAME);
    // The previous time of 800,000 plus one frame of 400,000 gives 1,200,000.
    EXPECT_EQ(out[1].time, 3 * FRAME);
    EXPECT_EQ(out[1].duration, FRAME);
    EXPECT_GE(out[2].time, 4 * FRAME);
    // The encoder was handed 0 for the negative time, while the delivered sample was moved up
    // behind its predecessor. The bitstream stamp therefore shows the value before the times were
    // made to rise.
    EXPECT_EQ(ReadFakeFrame(out[2].bytes)->timeStamp, 0);
}

TEST_F(MfEngineScriptTest, ARefusedSampleLeavesTheTimesOfTheOthers)
{
    ASSERT_EQ(Start(), S_OK);
    // The engine refuses the second and third samples; the encoder refuses the fourth without failing.
    script.Fail("MFXVideoENCODE_EncodeFrameAsync", 2, MFX_ERR_UNDEFINED_BEHAVIOR);
    ASSERT_EQ(Encode(NV12_64, 0), S_OK);
    EXPECT_EQ(Encode({}, FRAME), E_FAIL);
    // 6,143 bytes, one short of a full frame: a near miss must be refused just like the empty
    // buffer above.
    EXPECT_EQ(Encode(std::span(NV12_64).first(NV12_64.size() - 1), 2 * FRAME), E_FAIL);
    // The two samples before this one did not get as far as the encoder, so this is the second
    // EncodeFrameAsync call, the one scripted to fail.
    EXPECT_EQ(Encode(NV12_64, 3 * FRAME), E_FAIL);
    ASSERT_EQ(Encode(NV12_64, 4 * FRAME), S_OK);
    // Each refusal is reported as well as returned, and the stream survives all three: the sample
    // at 4 * FRAME was accepted.
    EXPECT_EQ(engine->errors, (std::vector<HRESULT>{E_FAIL, E_FAIL, E_FAIL}));
    ASSERT_EQ(engine->Drain(), S_OK);
    const std::vector<OutputSample> out = TakeOutput(*engine);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].time, 0);
    // A refused frame must take its time with it. Had the time of the second sample stayed behind,
    // this output could go out at 400,000 instead of 1,600,000.
    EXPECT_EQ(out[1].time, 4 * FRAME);
}

TEST_F(MfEngineScriptTest, TheBufferStaysLockedWhileTheSdkHoldsItsSurface)
{
    ASSERT_EQ(Start(), S_OK);
    script.HoldSurfaces();
    IMFSample* sample = nullptr;
    ASSERT_EQ(MFCreateSample(&sample), S_OK);
    // The test keeps the creator's reference to the end, so the count can still be read after the
    // sample and the engine have let go of the buffer.
    auto* buffer = new CountingBuffer(NV12_64);
    sample->AddBuffer(buffer);
    ASSERT_EQ(engine->EncodeSample(sample), S_OK);
    sample->Release();
    // Gives an early unlock time to happen; without the pause, a count of 1 could just mean that
    // the engine had not got round to it.
    Sleep(50);
    EXPECT_EQ(buffer->locks, 1);
    script.ReleaseSurfaces();
    // Polled, because the unlock follows the release of the surface at some later moment.
    EXPECT_TRUE(WaitFor([&] { return buffer->locks == 0; }));
    ASSERT_EQ(engine->Drain(), S_OK);
    buffer->Release();
}

TEST_F(MfEngineScriptTest, ABitstreamThatCannotBeQueuedFailsTheStream)
{
    ASSERT_EQ(Start(), S_OK);
    // The adapter is exchanged while the core is stopped. InitEncoder then brings the core back
    // up, so the first frame already meets the failing adapter.
    engine->StopEncoder();
    engine->SetAdapter(new FailingAdapter());
    ASSERT_EQ(engine->InitEncoder(), S_OK);
    ASSERT_EQ(Encode(NV12_64, 0), S_OK);
    // The frame itself was accepted and the failure shows up later, on delivery. Without this wait
    // the next Encode might still succeed.
    ASSERT_TRUE(WaitFor([&] { return engine->GetEncoder()->m_StickyError != MFX_ERR_NONE; }));
    EXPECT_EQ(Encode(NV12_64, FRAME), E_FAIL);
    // One entry, although the failure was met on delivery and again by the refused frame: a broken
    // stream is reported once.
    EXPECT_EQ(engine->errors, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(engine->Drain(), E_FAIL);
    EXPECT_EQ(engine->GetOutputCount(), 0u);
    // A flush (a host's seek) restarts the failed core, and the stream goes on.
    ASSERT_EQ(engine->Flush(), S_OK);
    ASSERT_EQ(engine->EndFlush(), S_OK);
    engine->SetAdapter(nullptr);  // nothing is delivered before the next frame
    ASSERT_EQ(Encode(NV12_64, 2 * FRAME), S_OK);
    ASSERT_EQ(engine->Drain(), S_OK);
    // The output of the frame sent after the flush; the one that failed to be delivered does not
    // come back.
    EXPECT_EQ(TakeOutput(*engine).size(), 1u);
}

TEST_F(MfEngineScriptTest, ATooSmallOutputSampleLeavesTheOutputQueued)
{
    ASSERT_EQ(Start(), S_OK);
    ASSERT_EQ(Encode(NV12_64, 0), S_OK);
    ASSERT_EQ(engine->Drain(), S_OK);
    ASSERT_EQ(engine->GetOutputCount(), 1u);

    IMFSample* probe = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    MFCreateSample(&probe);
    // A single byte is too small for the queued frame, which forces the refusal.
    MFCreateMemoryBuffer(1, &buffer);
    probe->AddBuffer(buffer);
    EXPECT_EQ(engine->DequeueOutput(probe), E_UNEXPECTED);
    buffer->Release();
    probe->Release();
    // The size has to be checked before the output leaves the queue. The same output is then still
    // there for a second try, which TakeOutput makes.
    EXPECT_EQ(engine->GetOutputCount(), 1u);
    EXPECT_EQ(TakeOutput(*engine).size(), 1u);
    // An empty queue gives nothing and succeeds.
    MFCreateSample(&probe);
    // This sample has no buffer at all, so the empty queue must be noticed before any buffer is
    // asked for.
    EXPECT_EQ(engine->DequeueOutput(probe), S_OK);
    probe->Release();
}

TEST_F(MfEngineScriptTest, FlushRestartsOnlyARunningEngineThatHasFrames)
{
    ASSERT_EQ(Start(), S_OK);
    const int inits = script.Count("MFXVideoENCODE_Init");
    ASSERT_EQ(engine->Flush(), S_OK);
    // No frame has been submitted, so there is nothing to drop and the encoder must not be
    // initialised again.
    EXPECT_EQ(script.Count("MFXVideoENCODE_Init"), inits);

    ASSERT_EQ(Encode(NV12_64, 0), S_OK);
    ASSERT_EQ(engine->Flush(), S_OK);
    ASSERT_EQ(engine->EndFlush(), S_OK);
    EXPECT_EQ(engine->GetOutputCount(), 0u);
    // The count of submitted frames starts over with the restart, so it can't be used as a total
    // for the whole session.
    EXPECT_EQ(engine->GetFramesSubmitted(), 0u);
    ASSERT_EQ(Encode(NV12_64, 10 * FRAME), S_OK);
    // Compared with "greater", and after the next frame: the test leaves open at which of these
    // calls the restart happens and how many initialisations it takes.
    EXPECT_GT(script.Count("MFXVideoENCODE_Init"), inits);
    ASSERT_EQ(engine->Drain(), S_OK);
    std::vector<OutputSample> out = TakeOutput(*engine);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].time, 10 * FRAME);

    // A stopped engine stays stopped.
    ASSERT_EQ(engine->StopEncoder(), S_OK);
    const int stoppedInits = script.Count("MFXVideoENCODE_Init");
    ASSERT_EQ(engine->Flush(), S_OK);
    EXPECT_EQ(script.Count("MFXVideoENCODE_Init"), stoppedInits);
    // The flush above must not have revived the engine, so a frame is still refused for its state.
    EXPECT_EQ(Encode(NV12_64, 0), VFW_E_WRONG_STATE);
}

TEST_F(MfEngineScriptTest, ANewFrameRateTakesEffectAtTheRestartOfAFlush)
{
    ASSERT_EQ(Start(), S_OK);
    ASSERT_EQ(Encode(NV12_64, 0), S_OK);
    // Starting from the stored record leaves the other settings as they are, so the new rate is
    // the one difference.
    VideoEncoderParams p = engine->StoredParams();
    p.FrameRateExtN = 50;
    p.FrameRateExtD = 1;
    ASSERT_EQ(engine->SetParams(&p), S_OK);
    ASSERT_EQ(engine->Flush(), S_OK);
    ASSERT_EQ(engine->EndFlush(), S_OK);
    ASSERT_EQ(Encode(NV12_64, FRAME), S_OK);
    const std::vector<ScriptedCall> encoderInits = script.Calls("MFXVideoENCODE_Init");
    ASSERT_FALSE(encoderInits.empty());
    // The last recorded call belongs to the restart; the first start left a record of its own with
    // the old rate.
    EXPECT_EQ(encoderInits.back().param->mfx.FrameInfo.FrameRateExtN, 50u);
    // The stage before the encoder now doubles the frame rate.
    const std::vector<ScriptedCall> stageInits = script.Calls("MFXVideoVPP_Init");
    ASSERT_FALSE(stageInits.empty());
    // The input type still says 25 frames a second, so the stage has to bridge the gap to the
    // encoder's 50.
    EXPECT_EQ(stageInits.back().param->vpp.In.FrameRateExtN, 25u);
    EXPECT_EQ(stageInits.back().param->vpp.Out.FrameRateExtN, 50u);
    ASSERT_EQ(engine->Drain(), S_OK);
}

TEST_F(MfEngineScriptTest, AReinitialisationForANewSizeStartsTheTimesAfresh)
{
    ASSERT_EQ(Start(), S_OK);
    // Two frames in flight when the size changes: the new initialisation drops them, and their times.
    script.HoldTasks();
    ASSERT_EQ(Encode(NV12_64, 0), S_OK);
    ASSERT_EQ(Encode(NV12_64, FRAME), S_OK);
    const CMediaType wider = InputType(KSUBTYPE_NV12, {96, 64});
    ASSERT_EQ(engine->SetInputMediaType(&wider), S_OK);
    // The engine learns the new type first and the pin takes it afterwards, so both agree on 96 x
    // 64 before the next frame arrives.
    engine->InputPin()->SetMediaType(&wider);
    // 9,216 bytes. The 6,144 of the shared frame would be too few for the new size.
    const std::vector<uint8_t> frame(96 * 64 * 3 / 2, 0x80);
    ASSERT_EQ(Encode(frame, 10 * FRAME), S_OK);
    // The hold is lifted before the drain, which needs finished tasks to deliver the new frame.
    script.ReleaseTasks();
    ASSERT_EQ(engine->Drain(), S_OK);
    const std::vector<OutputSample> out = TakeOutput(*engine);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].time, 10 * FRAME);
    // 4,000,000 units are 36,000 ticks. A time left over from the dropped frames would show here
    // as 0 or 3,600.
    EXPECT_EQ(ReadFakeFrame(out[0].bytes)->timeStamp, ReferenceTimeToMfxTime(10 * FRAME));
}

TEST_F(MfEngineScriptTest, StopAndRestart)
{
    ASSERT_EQ(Start(), S_OK);
    ASSERT_EQ(Encode(NV12_64, 0), S_OK);
    ASSERT_EQ(engine->StopEncoder(), S_OK);
    EXPECT_EQ(Encode(NV12_64, FRAME), VFW_E_WRONG_STATE);
    // The state is tested before the pointer: a null sample gets the state error here, but S_OK
    // once streaming has begun again.
    EXPECT_EQ(engine->EncodeSample(nullptr), VFW_E_WRONG_STATE);
    // Clears what the first run left in the queue, so that the count of three below covers the
    // second run alone.
    TakeOutput(*engine);
    ASSERT_EQ(engine->StartStreaming(), S_OK);
    EXPECT_EQ(engine->EncodeSample(nullptr), S_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Encode(NV12_64, i * FRAME), S_OK);
    }
    ASSERT_EQ(engine->Drain(), S_OK);
    const std::vector<OutputSample> out = TakeOutput(*engine);
    ASSERT_EQ(out.size(), 3u);
    // The numbering inside the encoder began again at 0, which shows a new start and not a
    // continuation.
    EXPECT_EQ(ReadFakeFrame(out[0].bytes)->index, 0u);
}

TEST_F(MfEngineScriptTest, TheCoreStopsBeforeTheAdapterGoes)
{
    ASSERT_EQ(Start(), S_OK);
    ASSERT_EQ(Encode(NV12_64, 0), S_OK);
    // Starts as true so that an adapter that is not deleted at all fails the test too: the
    // destructor is what writes false.
    bool deletedWhileRunning = true;
    engine->SetAdapter(new WatchedAdapter(engine->GetEncoder(), &deletedWhileRunning));
    // Starting again deletes the adapter while its core is still in use, so the core has to stop
    // its delivery thread first.
    ASSERT_EQ(engine->StartStreaming(), S_OK);
    EXPECT_FALSE(deletedWhileRunning);

    deletedWhileRunning = true;
    ASSERT_EQ(Encode(NV12_64, FRAME), S_OK);
    engine->SetAdapter(new WatchedAdapter(engine->GetEncoder(), &deletedWhileRunning));
    // Destroying the engine has to keep the same order. The reset in TearDown then finds an empty
    // pointer and does nothing.
    engine.reset();
    EXPECT_FALSE(deletedWhileRunning);
}

TEST_F(MfEngineScriptTest, SetParamsKeepsTheCropWhileRunningAndForgetsARefusedRecord)
{
    ASSERT_EQ(Start(), S_OK);
    VideoEncoderParams p = engine->StoredParams();
    p.CropW = 32;
    p.GopPicSize = 30;
    ASSERT_EQ(engine->SetParams(&p), S_OK);
    // The crop of 32 is passed over because the size can't change under a running encoder, while
    // the GOP length from the same record is taken.
    EXPECT_EQ(engine->EncoderParams().mfx.FrameInfo.CropW, 64);
    EXPECT_EQ(engine->EncoderParams().mfx.GopPicSize, 30);

    const VideoEncoderParams stored = engine->StoredParams();
    // Counts the queries made so far and fails the next one, which is the check of the record
    // below.
    script.Fail("MFXVideoENCODE_Query", script.Count("MFXVideoENCODE_Query") + 1, MFX_ERR_UNSUPPORTED);
    p.GopPicSize = 60;
    EXPECT_EQ(engine->SetParams(&p), E_FAIL);
    EXPECT_EQ(engine->EncoderParams().mfx.GopPicSize, 30);
    // The whole record is compared, so a refused change may not leave even one field of it behind.
    EXPECT_EQ(std::memcmp(&engine->StoredParams(), &stored, sizeof(stored)), 0);

    // No preset has the number 9, so the record is refused and the stored preset must stay.
    p.Preset = 9;
    EXPECT_EQ(engine->SetParams(&p), E_FAIL);
    EXPECT_EQ(engine->StoredParams().Preset, stored.Preset);
}

TEST_F(MfEngineScriptTest, SetParamsBeforeStreamingResizes)
{
    ASSERT_EQ(engine->SetInputMediaType(Ref(InputType(KSUBTYPE_NV12, {640, 480}))), S_OK);
    VideoEncoderParams p = engine->StoredParams();
    p.CropW = 320;
    p.CropH = 240;
    ASSERT_EQ(engine->SetParams(&p), S_OK);
    const mfxFrameInfo& fi = engine->EncoderParams().mfx.FrameInfo;
    EXPECT_EQ(fi.CropW, 320);
    EXPECT_EQ(fi.Width, 320);
    EXPECT_EQ(fi.CropH, 240);
    // 240 is already a multiple of 16, so the 256 shows a coarser alignment of the coded height.
    // The crop keeps the true 240, and 320 needs no padding.
    EXPECT_EQ(fi.Height, 256);
    // The stage before the encoder has to deliver the new size, so its output follows the
    // encoder's input.
    EXPECT_EQ(engine->VppParams().vpp.Out.Width, 320);
}

TEST_F(MfEngineScriptTest, BitRateOnlyChangeUnderLowLatencyReachesTheRunningEncoder)
{
    ASSERT_EQ(engine->SetInputMediaType(Ref(InputType(KSUBTYPE_NV12, {64, 64}))), S_OK);
    VideoEncoderParams p = engine->StoredParams();
    p.Preset = PRESET_LOW_LATENCY;
    p.TargetKbps = 2000;
    p.RateControlMethod = MFX_RATECONTROL_VBR;
    ASSERT_EQ(engine->SetParams(&p), S_OK);
    // A distance of 1 means no B frames, which would hold output back until a later frame arrives.
    EXPECT_EQ(engine->EncoderParams().mfx.GopRefDist, 1);
    // The pins are set by hand instead of through Start, so that the low latency parameters are in
    // place before streaming begins.
    engine->InputPin()->SetMediaType(Ref(InputType(KSUBTYPE_NV12, {64, 64})));
    engine->OutputPin()->SetMediaType(Ref(OutputType(MAKEFOURCC('H', '2', '6', '5'), 64, 64)));
    ASSERT_EQ(engine->StartStreaming(), S_OK);
    ASSERT_EQ(Encode(NV12_64, 0), S_OK);

    const int resets = script.Count("MFXVideoENCODE_Reset");
    p.TargetKbps = 3000;
    ASSERT_EQ(engine->SetParams(&p), S_OK);
    const std::vector<ScriptedCall> calls = script.Calls("MFXVideoENCODE_Reset");
    // Exactly one reset more: the new rate goes to the running encoder without a stop and a new
    // initialisation.
    ASSERT_EQ(static_cast<int>(calls.size()), resets + 1);
    EXPECT_EQ(calls.back().param->mfx.TargetKbps, 3000);
    EXPECT_EQ(engine->EncoderParams().mfx.TargetKbps, 3000);
    EXPECT_TRUE(engine->IsRunning());
    ASSERT_EQ(engine->Drain(), S_OK);
}

TEST_F(MfEngineScriptTest, SurfaceCountsWithoutAndWithTheStage)
{
    // 5 is the encoder's count and 3 the stage's. NV12 at the encoder's own size needs no stage
    // and gives 5; with the stage the two add up to 8.
    script.SetSurfaceCounts(5, 3);
    ASSERT_EQ(engine->SetInputMediaType(Ref(InputType(KSUBTYPE_NV12, {64, 64}))), S_OK);
    USHORT min = 0, suggested = 0;
    ASSERT_EQ(engine->QuerySurfaceCount(6144, &min, &suggested), S_OK);
    EXPECT_EQ(min, 5);
    EXPECT_EQ(suggested, 5);
    EXPECT_FALSE(engine->IsVppInUse());
    EXPECT_EQ(engine->QuerySurfaceCount(6144, nullptr, &suggested), E_POINTER);

    // YUY2 takes two bytes a pixel, so 64 x 48 is again 6,144 bytes and the size passed below
    // stays right.
    ASSERT_EQ(engine->SetInputMediaType(Ref(InputType(KSUBTYPE_YUY2, {64, 48}))), S_OK);
    ASSERT_EQ(engine->QuerySurfaceCount(6144, &min, &suggested), S_OK);
    EXPECT_EQ(min, 8);
    EXPECT_EQ(suggested, 8);
    EXPECT_TRUE(engine->IsVppInUse());
    DWORD flags = 0;
    ASSERT_EQ(engine->GetMemTypeFlags(&flags), S_OK);
    // With the stage in use, incoming surfaces go to it and not to the encoder, and the flags have
    // to say so.
    EXPECT_EQ(flags, static_cast<DWORD>(MFX_MEMTYPE_FROM_VPPIN));
}

TEST_F(MfEngineScriptTest, SurfaceCountsLeaveTheStagesOfARunningCore)
{
    const CMediaType input = InputType(MEDIASUBTYPE_RGB32, {64, 48});  // bottom-up
    ASSERT_EQ(Start(input), S_OK);
    ASSERT_TRUE(engine->IsRgbPluginRoute());
    const std::vector<uint8_t> rgb(64 * 48 * 4, 0x40);
    ASSERT_EQ(Encode(rgb, 0), S_OK);
    ASSERT_TRUE(engine->GetEncoder()->m_bInitialized);
    MFXVideoMultiVPP* stage = engine->GetEncoder()->m_pVpp;
    // The pointer alone might miss a replacement, as a new stage can land at the address of the
    // old one; the number of queries shows it as well.
    const int stageQueries = script.Count("MFXVideoVPP_QueryIOSurf");
    USHORT min = 0, suggested = 0;
    EXPECT_EQ(engine->QuerySurfaceCount(64 * 48 * 4, &min, &suggested), S_OK);
    // The running core must still give a usable count, although it may not ask the stage for it
    // again.
    EXPECT_GT(suggested, 0);
    EXPECT_EQ(engine->GetEncoder()->m_pVpp, stage);
    EXPECT_EQ(script.Count("MFXVideoVPP_QueryIOSurf"), stageQueries) << "the running stages were replaced";
    ASSERT_EQ(Encode(rgb, FRAME), S_OK);
    ASSERT_EQ(engine->Drain(), S_OK);
    EXPECT_EQ(TakeOutput(*engine).size(), 2u);
}

TEST_F(MfEngineScriptTest, SmallFaces)
{
    BSTR name = nullptr;
    ASSERT_EQ(engine->GetName(&name), S_OK);
    EXPECT_STREQ(name, L"KOVA MF H265 Encoder");
    SysFreeString(name);
    // The caller frees each string it gets, so the second call has to return a new one and not the
    // one freed above.
    BSTR again = nullptr;
    engine->GetName(&again);
    EXPECT_STREQ(again, L"KOVA MF H265 Encoder");
    SysFreeString(again);

    MFXVideoSession* session = nullptr;
    ASSERT_EQ(engine->GetSession(&session), S_OK);
    // The pointer leads into the core itself and is valid no longer than the core is.
    EXPECT_EQ(session, &engine->GetEncoder()->m_Session);
    EXPECT_FALSE(engine->IsHardwareSession());

    IConfigureVideoEncoder* configure = nullptr;
    ASSERT_EQ(engine->QueryInterface(__uuidof(IConfigureVideoEncoder), reinterpret_cast<void**>(&configure)),
              S_OK);
    // The cast picks the base that belongs to this interface; with several bases its address may
    // differ from the engine's own.
    EXPECT_EQ(configure, static_cast<IConfigureVideoEncoder*>(engine.get()));
    VideoEncoderParams p{};
    ASSERT_EQ(engine->GetParams(&p), S_OK);
    EXPECT_EQ(p.GopPicSize, 16u);
    EXPECT_EQ(p.GopRefDist, 3u);
    EXPECT_EQ(p.TargetUsage, 4u);
    EXPECT_EQ(p.Impl, static_cast<uint32_t>(MFX_IMPL_SOFTWARE));
    // Refused even with the engine idle and no streaming begun.
    EXPECT_EQ(engine->SetSequenceHeader(nullptr), E_UNEXPECTED);
}

TEST_F(MfEngineScriptTest, OutputTypesOfTheCommittedInput)
{
    CMediaType unused;
    EXPECT_EQ(engine->GetOutputType(0, &unused), E_UNEXPECTED);  // no input yet
    // The pin takes the type first and the engine is then given the pin's own copy, as the offered
    // output types derive from the committed input.
    ASSERT_EQ(engine->InputPin()->SetMediaType(Ref(InputType(KSUBTYPE_NV12, {96, 64}))), S_OK);
    ASSERT_EQ(engine->SetInputMediaType(engine->InputPin()->GetMediaType()), S_OK);
    // The output is expected to keep the input's 96 x 64 and its frame time of 40 ms.
    ExpectOutputTypes([&](int position, CMediaType* type) { return engine->GetOutputType(position, type); },
                      96, 64, FRAME);
}
