// The DirectShow engine streaming in Wine's filter graph over the scripted SDK: flushing while downstream
// blocks, surfaces from upstream, the times of odd samples, error aborts, plane layouts and the control face.
#include <windows.h>

#include <dshow.h>
#include <dvdmedia.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common/baseclasses/streams.h"
#include "common/media/guids.h"
#include "engine/dshow/enc_video_filter.h"
#include "tests/common/fake_sample.h"
#include "tests/engine/core/core_fixture.h"
#include "tests/engine/dshow/graph_filters.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"

namespace {

// REFERENCE_TIME counts units of 100 ns, so 400000 is 40 ms: one frame at 25 frames a second.
constexpr LONGLONG FRAME = 400000;

// A memory allocator that may also carry an SDK frame allocator, and may give fewer buffers than asked.
class ProvidingAllocator final : public IMemAllocator, public IMfxAllocatorProvider {
public:
    // The buffers come from the system's own memory allocator, which is wrapped rather than
    // aggregated: it keeps its own reference count, and the interfaces it offers are not visible
    // through this object.
    ProvidingAllocator()
    {
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                         reinterpret_cast<void**>(&m_pInner));
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // Both bases derive from IUnknown, so the cast has to name one of them. IUnknown and
        // IMemAllocator give the same pointer, as COM identity asks.
        if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
            *ppv = static_cast<IMemAllocator*>(this);
        } else if (riid == __uuidof(IMfxAllocatorProvider) && offersFrames) {
            *ppv = static_cast<IMfxAllocatorProvider*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because the member is gone once the object has deleted
        // itself.
        const ULONG n = --m_nRef;
        if (n == 0) {
            delete this;
        }
        return n;
    }
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override
    {
        // The cap is applied to a copy, so the caller's request stays as it was. With maxBuffers
        // at 5, a request for 7 reaches the inner allocator as 5 and still succeeds; the caller
        // finds out from pActual alone that it got less.
        ALLOCATOR_PROPERTIES request = *pRequest;
        if (maxBuffers && request.cBuffers > maxBuffers) {
            request.cBuffers = maxBuffers;
        }
        return m_pInner->SetProperties(&request, pActual);
    }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override
    {
        return m_pInner->GetProperties(pProps);
    }
    STDMETHODIMP Commit() override { return m_pInner->Commit(); }
    STDMETHODIMP Decommit() override { return m_pInner->Decommit(); }
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd,
                           DWORD dwFlags) override
    {
        return m_pInner->GetBuffer(ppBuffer, pStart, pEnd, dwFlags);
    }
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override { return m_pInner->ReleaseBuffer(pBuffer); }
    // Lends a pointer to a member without counting a reference, so it is good for as long as this
    // object lives.
    STDMETHODIMP GetAllocator(MFXFrameAllocator** ppAllocator) override
    {
        *ppAllocator = &frames;
        return S_OK;
    }

    core_test::FakeD3DAllocator frames;
    // Read at each QueryInterface, so a test that wants a plain memory allocator must clear it
    // before the pins connect.
    bool offersFrames = true;
    LONG maxBuffers = 0;  // 0: as many as asked

private:
    // Private, so that the object ends through Release and cannot be put on the stack.
    ~ProvidingAllocator() { m_pInner->Release(); }
    // Starts at one: the reference of whoever called new.
    std::atomic<ULONG> m_nRef{1};
    IMemAllocator* m_pInner = nullptr;
};

// GetTime answers VFW_S_NO_STOP_TIME: the sample has a start alone.
struct StartOnly : FakeSample {
    using FakeSample::FakeSample;
    // VFW_S_NO_STOP_TIME is a success code, so a caller that tests with SUCCEEDED alone would take
    // the stop for a real one. Here the stop equals the start, which would make a frame of no
    // length.
    STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override
    {
        *pStart = *pStop = start;
        return VFW_S_NO_STOP_TIME;
    }
};

// A sample of an upstream filter of the same family: its pixels are an SDK surface.
class SurfaceSample : public FakeSample, public IMfxSurfaceSample {
public:
    // The buffer holds one NV12 picture of the full frame size, while the crop may be smaller. The
    // surface points into that buffer, so the sample has to outlive any use of the surface.
    SurfaceSample(mfxU16 width, mfxU16 height, mfxU16 cropW, mfxU16 cropH)
        : FakeSample(width * height * 3 / 2, width * height * 3 / 2)
    {
        surface.Info.FourCC = MFX_FOURCC_NV12;
        surface.Info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
        surface.Info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
        surface.Info.Width = width;
        surface.Info.Height = height;
        surface.Info.CropW = cropW;
        surface.Info.CropH = cropH;
        surface.Info.FrameRateExtN = 25;
        surface.Info.FrameRateExtD = 1;
        surface.Info.AspectRatioW = surface.Info.AspectRatioH = 1;
        surface.Data.Y = bytes.data();
        // The interleaved chroma follows the luma directly: in a 96x64 frame it begins at byte
        // 6144 of 9216.
        surface.Data.UV = bytes.data() + width * height;
        surface.Data.Pitch = width;
    }
    // Answers for the surface interface and refuses all others, so a receiver that asks for an
    // extended sample interface has to manage without it.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == __uuidof(IMfxSurfaceSample)) {
            *ppv = static_cast<IMfxSurfaceSample*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Both bases declare AddRef and Release. These overrides send them to one count, so a
    // reference taken through either interface shows up in the same place.
    STDMETHODIMP_(ULONG) AddRef() override { return FakeSample::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return FakeSample::Release(); }
    STDMETHODIMP GetSurface(mfxFrameSurface1** ppSurface) override
    {
        *ppSurface = &surface;
        return S_OK;
    }

    mfxFrameSurface1 surface{};
};

// Sends hand-made samples through the graph while the scripted SDK records the calls it gets. A
// test usually takes a call count, acts, and compares; outputs arrive on the core's delivery
// thread, so they are waited for rather than read at once.
class DshowGraphScriptTest : public EncoderGraphTest {
protected:
    void TearDown() override
    {
        // The graph goes first: the core may still hold samples, and clearing the vector deletes
        // them whatever their reference count says.
        EncoderGraphTest::TearDown();
        samples.clear();
    }

    // For tests that need nothing between connecting and running. Those that change parameters
    // first call Connect and Run themselves.
    void Start(const CMediaType& input)
    {
        ASSERT_NO_FATAL_FAILURE(Connect(input));
        ASSERT_NO_FATAL_FAILURE(Run());
    }

    // A sample of the input's size; times: both (stop > start), start only (stop == start) or none (-1).
    // The samples live as long as the test: the core keeps those whose surfaces the SDK holds.
    template <typename T, typename... Args>
    T* Keep(Args... args)
    {
        // The vector owns the sample; the pointer returned is for use during the test and must not
        // be deleted.
        auto* sample = new T(args...);
        samples.emplace_back(sample);
        return sample;
    }
    // size is the length of the buffer and actual the length of the data it claims to hold.
    // Passing a smaller actual is how the tests make a sample that is too short for its picture.
    HRESULT Send(size_t size, LONG actual, REFERENCE_TIME start, REFERENCE_TIME stop)
    {
        FakeSample* sample =
            start == stop && start != -1 ? Keep<StartOnly>(size, actual) : Keep<FakeSample>(size, actual);
        // With -1 no time is set at all, so the encoder has to work one out for itself.
        if (start != -1) {
            sample->SetTime(&start, &stop);
        }
        return source->Pin().Deliver(sample);
    }

    // Counts everything the sink's list holds at the moment, not just what came since the call.
    bool WaitForOutputs(size_t count)
    {
        return WaitFor([&] { return sink->Starts().size() >= count; });
    }

    // The EC_ERRORABORT events queued so far, by their first parameter.
    std::vector<LONG_PTR> ErrorAborts()
    {
        std::vector<LONG_PTR> aborts;
        long code = 0;
        LONG_PTR first = 0, second = 0;
        // A timeout of 0 makes GetEvent return at once when the queue is empty, which ends the
        // loop. Reading removes the events, those of other kinds too, so a second call reports
        // only what was queued since.
        while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
            if (code == EC_ERRORABORT) {
                aborts.push_back(first);
            }
            // Needed for each event fetched, whatever its code, since some events carry parameters
            // that must be freed.
            events->FreeEventParams(code, first, second);
        }
        return aborts;
    }

    // Its counts include the calls made while connecting and starting, hence the baselines taken
    // in the tests.
    ScriptedRuntime script;
    ProvidingAllocator* provider = nullptr;  // the source's, when the test gives it one
    std::vector<std::unique_ptr<FakeSample>> samples;
};

// 4096 bytes of luma and 2048 of chroma: 6144.
constexpr size_t NV12_64 = 64 * 64 * 3 / 2;

}  // namespace

TEST_F(DshowGraphScriptTest, AFlushReachesADownstreamThatHoldsTheDeliveryThread)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    sink->hold = true;
    ASSERT_EQ(Send(NV12_64, NV12_64, 0, FRAME), S_OK);
    // Flushing before the delivery thread is really inside the sink would prove nothing, as there
    // would be no one to let go.
    ASSERT_TRUE(WaitFor([&] { return sink->holding.load(); }));
    const int inits = script.Count("MFXVideoENCODE_Init");

    // The restart waits for the delivery thread, which only the downstream flush lets go.
    std::atomic<bool> flushed{false};
    // The flush gets a thread of its own, so that a deadlock shows up as a wait that runs out
    // instead of a test that hangs.
    std::thread flush([&] {
        source->Pin().DeliverBeginFlush();
        flushed = true;
    });
    const bool inTime = WaitFor([&] { return flushed.load(); });
    sink->hold = false;  // lets a deadlocked flush end, so that the test can report it
    flush.join();
    EXPECT_TRUE(inTime) << "BeginFlush waited for a delivery thread that downstream held";
    EXPECT_EQ(script.Count("MFXVideoENCODE_Init"), inits + 1);  // restarted

    ASSERT_EQ(source->Pin().DeliverEndFlush(), S_OK);
    ASSERT_EQ(Send(NV12_64, NV12_64, 5 * FRAME, 6 * FRAME), S_OK);
    ASSERT_TRUE(WaitForOutputs(1));
    // The picture at time 0, held in the sink when the flush came, must not be in the list.
    EXPECT_EQ(sink->Starts(), std::vector<REFERENCE_TIME>({5 * FRAME}));
}

TEST_F(DshowGraphScriptTest, UpstreamSurfacesKeepTheirTimesAndStayUpstreams)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    script.HoldSurfaces();  // the SDK keeps every surface locked
    // Another frame width than the encoder's: the core is initialised again for it, and the surface must
    // stay upstream's (the core neither keeps the sample nor frees the surface).
    SurfaceSample first(96, 64, 64, 64);
    REFERENCE_TIME start = 10 * FRAME, stop = 11 * FRAME;
    first.SetTime(&start, &stop);
    const int inits = script.Count("MFXVideoENCODE_Init");
    ASSERT_EQ(source->Pin().Deliver(&first), S_OK);
    // The encoder was set up for a frame 64 wide and the surface is 96 wide, with the same 64x64
    // crop: the frame size alone is enough to cause the new Init.
    EXPECT_EQ(script.Count("MFXVideoENCODE_Init"), inits + 1);
    // One is the count the sample was made with. It lives on this function's stack, so a reference
    // kept after Deliver would outlast it.
    EXPECT_EQ(first.refs, 1) << "the core keeps an upstream sample";
    SurfaceSample second(96, 64, 64, 64);
    // Leaves a gap after the first frame, which ended at 11 frames. A time made by counting on
    // from there would give 11 and not the sample's own 12.
    start = 12 * FRAME;
    stop = 13 * FRAME;
    second.SetTime(&start, &stop);
    ASSERT_EQ(source->Pin().Deliver(&second), S_OK);
    EXPECT_EQ(second.refs, 1);
    ASSERT_TRUE(WaitForOutputs(2));
    EXPECT_EQ(sink->Starts(), std::vector<REFERENCE_TIME>({10 * FRAME, 12 * FRAME}));
    // The locked surfaces are members of first and second, so the SDK has to let go of them before
    // they leave scope.
    script.ReleaseSurfaces();
}

TEST_F(DshowGraphScriptTest, SamplesWithoutTimesAndARefusedSample)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    // Ends at 3 frames, which is where the sample without times has to begin.
    ASSERT_EQ(Send(NV12_64, NV12_64, 2 * FRAME, 3 * FRAME), S_OK);
    // No time at all: it follows the previous frame and lasts one frame.
    ASSERT_EQ(Send(NV12_64, NV12_64, -1, -1), S_OK);
    // A start without a stop keeps its start.
    ASSERT_EQ(Send(NV12_64, NV12_64, 7 * FRAME, 7 * FRAME), S_OK);
    // Refused (its data is short): it leaves no time behind for the others.
    EXPECT_EQ(Send(NV12_64, NV12_64 - 1, 8 * FRAME, 9 * FRAME), E_FAIL);
    ASSERT_EQ(Send(NV12_64, NV12_64, 9 * FRAME, 10 * FRAME), S_OK);
    ASSERT_TRUE(WaitForOutputs(4));
    // Five samples were sent and four come out. The one without times gets 3 to 4 frames, the one
    // with a start alone gets 7 to 8, and the refused one at 8 leaves no trace.
    EXPECT_EQ(sink->Starts(), std::vector<REFERENCE_TIME>({2 * FRAME, 3 * FRAME, 7 * FRAME, 9 * FRAME}));
    EXPECT_EQ(sink->Stops(), std::vector<REFERENCE_TIME>({3 * FRAME, 4 * FRAME, 8 * FRAME, 10 * FRAME}));
    // Odd times are no error: the short sample alone raises an event.
    EXPECT_EQ(ErrorAborts(), std::vector<LONG_PTR>({E_FAIL}));
}

TEST_F(DshowGraphScriptTest, FailuresRaiseErrorAbortWithTheirResult)
{
    Start(InputType(KSUBTYPE_YUY2, {64, 64}));
    const size_t yuy2 = 64 * 2 * 64;
    // One byte short of the packed picture.
    EXPECT_EQ(Send(yuy2, static_cast<LONG>(yuy2) - 1, 0, FRAME), E_FAIL);
    // Counted here, after the short sample, so that the failure falls on the very next call.
    script.Fail("MFXVideoVPP_RunFrameVPPAsync", script.Count("MFXVideoVPP_RunFrameVPPAsync") + 1,
                MFX_ERR_DEVICE_FAILED);
    EXPECT_EQ(Send(yuy2, yuy2, FRAME, 2 * FRAME), E_FAIL);
    // The SDK's device error reaches the application as E_FAIL, just like the short sample.
    EXPECT_EQ(ErrorAborts(), std::vector<LONG_PTR>({E_FAIL, E_FAIL}));
}

TEST_F(DshowGraphScriptTest, AFlushAfterADeliveryFailureRestartsTheCore)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    ASSERT_EQ(Send(NV12_64, NV12_64, 0, FRAME), S_OK);
    ASSERT_TRUE(WaitForOutputs(1));
    // The next task fails on the delivery thread: the core remembers the failure and refuses frames.
    script.Fail("MFXVideoCORE_SyncOperation", script.Count("MFXVideoCORE_SyncOperation") + 1,
                MFX_ERR_DEVICE_FAILED);
    // Accepted, because the failure comes later, when the delivery thread waits for the task.
    ASSERT_EQ(Send(NV12_64, NV12_64, FRAME, 2 * FRAME), S_OK);
    // Without this wait the next picture could get in before the failure is known.
    ASSERT_TRUE(WaitFor([&] { return encoder->GetEncoder()->m_EncoderState == ENCODER_STATE_FAILED; }));
    EXPECT_EQ(Send(NV12_64, NV12_64, 2 * FRAME, 3 * FRAME), E_FAIL);
    // A seek flushes the graph, and the stream goes on.
    ASSERT_EQ(source->Pin().DeliverBeginFlush(), S_OK);
    ASSERT_EQ(source->Pin().DeliverEndFlush(), S_OK);
    EXPECT_EQ(encoder->GetEncoder()->m_EncoderState, ENCODER_STATE_RUNNING);
    ASSERT_EQ(Send(NV12_64, NV12_64, 5 * FRAME, 6 * FRAME), S_OK);
    ASSERT_TRUE(WaitForOutputs(1));
    EXPECT_EQ(sink->Starts().back(), 5 * FRAME);
}

// One input layout, with the distances between its planes in a 640x480 picture.
struct PlaneCase {
    const char* name;
    GUID subtype;
    // Bits per pixel over all planes: 12 for 4:2:0, 32 for RGB32.
    int bits;
    std::ptrdiff_t first, second;  // YV12 and I420: V and U from Y; RGB32: G and B from R
};

class DshowGraphPlanesTest : public DshowGraphScriptTest, public testing::WithParamInterface<PlaneCase> {};

TEST_P(DshowGraphPlanesTest, PointIntoTheSampleWithoutACopy)
{
    const PlaneCase& c = GetParam();
    const bool rgb = c.subtype == MEDIASUBTYPE_RGB32;
    // A negative height means a top-down RGB picture, whose first row is at the start of the
    // buffer. With a positive one the rows would run bottom-up.
    Start(InputType(c.subtype, {640, rgb ? -480 : 480}));
    std::vector<mfxFrameData> seen;
    std::mutex lock;
    // The callback may run on another thread than the test, hence the lock. The plane pointers are
    // copied out, as the surface itself may be reused after the call.
    script.InspectSurfaces([&](std::string_view call, const mfxFrameSurface1& s) {
        std::lock_guard guard(lock);
        if (call == "MFXVideoVPP_RunFrameVPPAsync") {
            seen.push_back(s.Data);
        }
    });
    // 460800 bytes for the 12-bit layouts and 1228800 for RGB32.
    const size_t size = 640 * 480 * c.bits / 8;
    FakeSample& sample = *Keep<FakeSample>(size, static_cast<LONG>(size));
    REFERENCE_TIME start = 0, stop = FRAME;
    sample.SetTime(&start, &stop);
    ASSERT_EQ(source->Pin().Deliver(&sample), S_OK);
    std::lock_guard guard(lock);
    ASSERT_EQ(seen.size(), 1u);
    const mfxFrameData& d = seen.front();
    if (rgb) {
        EXPECT_EQ(d.R, sample.bytes.data());
        EXPECT_EQ(d.G - d.R, c.first);
        EXPECT_EQ(d.B - d.R, c.second);
    } else {
        EXPECT_EQ(d.Y, sample.bytes.data());
        EXPECT_EQ(d.V - d.Y, c.first);
        EXPECT_EQ(d.U - d.Y, c.second);
    }
    // Four bytes a pixel make 2560 a row; for the planar layouts it is the luma row of 640 bytes.
    EXPECT_EQ(d.Pitch, rgb ? 2560 : 640);
}

// Luma takes 640 * 480 = 307200 bytes and each chroma plane 320 * 240 = 76800, so the second
// chroma plane starts at 384000. YV12 and I420 differ in which of V and U comes first.
INSTANTIATE_TEST_SUITE_P(Inputs, DshowGraphPlanesTest,
                         testing::Values(PlaneCase{"YV12", KSUBTYPE_YV12, 12, 307200, 384000},
                                         PlaneCase{"I420", KSUBTYPE_I420, 12, 384000, 307200},
                                         PlaneCase{"RGB32", MEDIASUBTYPE_RGB32, 32, 4, 8}),
                         [](const testing::TestParamInfo<PlaneCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DshowGraphScriptTest, StatisticsAndAParameterChangeInAGraph)
{
    // 10000000 / 333667 is about 29.97 frames a second, which the statistics give times 100 as
    // 2997.
    Connect(InputType(KSUBTYPE_NV12, {64, 64}, 333667));
    VideoEncoderStatistics stats{};
    ASSERT_EQ(encoder->GetStatistics(&stats), S_OK);
    EXPECT_EQ(stats.FrameRateX100, 2997u);
    EXPECT_EQ(stats.Width, 64u);
    EXPECT_EQ(stats.Height, 64u);

    // Stopped: the same record again still asks the SDK and reconnects the input.
    const int queries = script.Count("MFXVideoENCODE_Query");
    const int connections = source->Pin().connections;
    VideoEncoderParams p = encoder->StoredParams();
    ASSERT_EQ(encoder->SetParams(&p), S_OK);
    EXPECT_GT(script.Count("MFXVideoENCODE_Query"), queries);
    EXPECT_EQ(source->Pin().connections, connections + 1);

    // Running under the low-latency preset: a new bit rate reaches the running encoder.
    p = encoder->StoredParams();
    p.Preset = 4;
    p.RateControlMethod = MFX_RATECONTROL_CBR;
    p.TargetKbps = 800;
    ASSERT_EQ(encoder->SetParams(&p), S_OK);
    Run();
    ASSERT_EQ(Send(NV12_64, NV12_64, 0, FRAME), S_OK);
    const int inits = script.Count("MFXVideoENCODE_Init");
    p = encoder->StoredParams();
    p.TargetKbps = 1200;
    ASSERT_EQ(encoder->SetParams(&p), S_OK);
    // The change goes through Reset; another Init would mean that the encoder had been torn down
    // for it.
    EXPECT_EQ(script.Count("MFXVideoENCODE_Init"), inits);
    const std::vector<ScriptedCall> resets = script.Calls("MFXVideoENCODE_Reset");
    ASSERT_FALSE(resets.empty());
    ASSERT_TRUE(resets.back().param.has_value());
    EXPECT_EQ(resets.back().param->mfx.TargetKbps, 1200);
    ASSERT_EQ(Send(NV12_64, NV12_64, FRAME, 2 * FRAME), S_OK);
    ASSERT_TRUE(WaitForOutputs(2));
    ASSERT_EQ(encoder->GetStatistics(&stats), S_OK);
    // Counts the frames from both sides of the change: a reset does not start the statistics anew.
    EXPECT_EQ(stats.FramesSubmitted, 2u);
    EXPECT_EQ(stats.TargetBitrate, 1200000u);
}

TEST_F(DshowGraphScriptTest, FrameRateConversionEncodesEverySlot)
{
    // Connected but not yet running, so that the conversion is in place before the core starts.
    Connect(InputType(KSUBTYPE_NV12, {64, 64}, FRAME));
    VideoEncoderParams p = encoder->StoredParams();
    p.FrameRateConversion = 1;
    p.FrameRateExtN = 50;
    p.FrameRateExtD = 1;
    ASSERT_EQ(encoder->SetParams(&p), S_OK);
    Run();
    // 25 frames/s into slots of 50 frames/s: every input fills two slots, each with the slot's times.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Send(NV12_64, NV12_64, i * FRAME, (i + 1) * FRAME), S_OK);
    }
    ASSERT_TRUE(WaitForOutputs(6));
    const REFERENCE_TIME slot = FRAME / 2;
    // The second input, from 400000 to 800000, gives the slots at 400000 and 600000.
    EXPECT_EQ(sink->Starts(), std::vector<REFERENCE_TIME>({0, slot, 2 * slot, 3 * slot, 4 * slot, 5 * slot}));
    EXPECT_EQ(sink->Stops(),
              std::vector<REFERENCE_TIME>({slot, 2 * slot, 3 * slot, 4 * slot, 5 * slot, 6 * slot}));
    VideoEncoderStatistics stats{};
    ASSERT_EQ(encoder->GetStatistics(&stats), S_OK);
    // Slots are counted, not samples: three went in.
    EXPECT_EQ(stats.FramesSubmitted, 6u);
}

TEST_F(DshowGraphScriptTest, ABitstreamLargerThanTheOutputBuffersIsNotLost)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(
        static_cast<IMemInputPin*>(static_cast<TestSinkPin*>(sink->GetPin(0)))->GetAllocator(&allocator),
        S_OK);
    ALLOCATOR_PROPERTIES props{};
    allocator->GetProperties(&props);
    // GetAllocator handed out a reference; the sizes have been copied, so it can go back.
    allocator->Release();
    // One byte more than a buffer of the connection can hold.
    std::vector<mfxU8> data(static_cast<size_t>(props.cbBuffer) + 1, 0);
    // The bytes 0, 0, 1 are a start code, and 0x26 >> 1 is NAL unit type 19, so the data looks
    // like a real picture and its size is the one thing against it.
    data[2] = 1;
    data[3] = 0x26;  // an IDR slice
    mfxBitstream bs{};
    bs.Data = data.data();
    bs.DataLength = bs.MaxLength = static_cast<mfxU32>(data.size());
    // The core remembers the failure rather than the frame vanishing.
    EXPECT_NE(static_cast<INotifier*>(encoder)->NotifyBitstream(&bs), 0);
    // Nothing goes downstream, not even the part that would have fitted.
    EXPECT_TRUE(sink->Starts().empty());
}

TEST_F(DshowGraphScriptTest, WhileRunningARecordLeavesTheFrameSize)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    encoder->SetHostedByParent(TRUE);  // the parent reconnects; nothing is reconnected here
    VideoEncoderParams p = encoder->StoredParams();
    p.CropW = 32;
    p.CropH = 32;
    // Unlike the crop, this can change while running, so it shows that the record was taken and
    // not refused as a whole.
    p.QPI = 30;
    ASSERT_EQ(encoder->SetParams(&p), S_OK);
    EXPECT_EQ(encoder->EncoderParams().mfx.FrameInfo.CropW, 64);
    EXPECT_EQ(encoder->EncoderParams().mfx.FrameInfo.CropH, 64);
    EXPECT_EQ(encoder->EncoderParams().mfx.QPI, 30);
    ASSERT_EQ(Send(NV12_64, NV12_64, 0, FRAME), S_OK);
    ASSERT_TRUE(WaitForOutputs(1));
    // Looks at the latest Init, so the check holds whether or not the change brought about another
    // one.
    const std::vector<ScriptedCall> inits = script.Calls("MFXVideoENCODE_Init");
    ASSERT_TRUE(inits.back().param.has_value());
    EXPECT_EQ(inits.back().param->mfx.FrameInfo.CropW, 64);
}

TEST_F(DshowGraphScriptTest, AnSdkAllocatorFromUpstreamGoesToTheSession)
{
    provider = new ProvidingAllocator();
    // Has to be set before Connect, since the pins agree on an allocator while they connect.
    source->Pin().provider = provider;
    Connect(InputType(KSUBTYPE_NV12, {64, 64}));
    core_test::FakeD3DAllocator& frames = provider->frames;
    EXPECT_EQ(encoder->GetEncoder()->m_pExternalAllocator, &frames);
    const std::vector<ScriptedCall> allocators = script.Calls("MFXVideoCORE_SetFrameAllocator");
    // Exactly one call: the session takes its allocator once.
    ASSERT_EQ(allocators.size(), 1u);
    EXPECT_EQ(allocators[0].handle, frames.GetRecord());
    const std::vector<ScriptedCall> handles = script.Calls("MFXVideoCORE_SetHandle");
    ASSERT_EQ(handles.size(), 1u);
    // The allocator's device manager goes to the session as well, so that both work on the same
    // Direct3D 9 device.
    EXPECT_EQ(handles[0].type, static_cast<mfxU32>(MFX_HANDLE_D3D9_DEVICE_MANAGER));
    EXPECT_EQ(handles[0].handle, static_cast<mfxHDL>(frames.GetDeviceManager()));
}

TEST_F(DshowGraphScriptTest, OutputTypesOfTheConnectedInput)
{
    Connect(InputType(KSUBTYPE_NV12, {96, 64}));
    // The types follow from the connected input, so the graph need not run.
    ExpectOutputTypes([&](int position, CMediaType* type) { return encoder->GetMediaType(position, type); },
                      96, 64, FRAME);
    CMediaType none;
    EXPECT_EQ(encoder->GetMediaType(-1, &none), E_FAIL);
}

TEST_F(DshowGraphScriptTest, FlushAndEndOfStreamWithNothingToDo)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    const int inits = script.Count("MFXVideoENCODE_Init");
    // Nothing was submitted: the flush does not restart the encoder.
    ASSERT_EQ(source->Pin().DeliverBeginFlush(), S_OK);
    ASSERT_EQ(source->Pin().DeliverEndFlush(), S_OK);
    EXPECT_EQ(script.Count("MFXVideoENCODE_Init"), inits);
    // Stopped: the end of the stream goes downstream without a drain.
    control->Stop();
    // A drain would show up as further EncodeFrameAsync calls, so an unchanged count proves that
    // there was none.
    const int calls = script.Count("MFXVideoENCODE_EncodeFrameAsync");
    const int ends = sink->EndsOfStream();
    // Called on the filter itself, as the stopped graph is not streaming.
    encoder->EndOfStream();
    EXPECT_EQ(script.Count("MFXVideoENCODE_EncodeFrameAsync"), calls);
    // Downstream still has to hear of the end, or it would wait for it.
    EXPECT_EQ(sink->EndsOfStream(), ends + 1);
}

TEST_F(DshowGraphScriptTest, TheUpstreamAllocatorMustGiveTheSurfacesTheEncoderNeeds)
{
    // The encoder asks for 7 surfaces and the allocator gives at most 5 buffers at first.
    script.SetSurfaceCounts(7, 0);
    provider = new ProvidingAllocator();
    provider->offersFrames = false;
    provider->maxBuffers = 5;
    source->Pin().provider = provider;
    source->Pin().type_ = InputType(KSUBTYPE_NV12, {64, 64});
    // The graph is built by hand because the first connection is meant to fail, which the
    // fixture's Connect does not allow for.
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    ASSERT_EQ(graph->AddFilter(source, L"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(encoder, L"encoder"), S_OK);
    EXPECT_TRUE(FAILED(graph->ConnectDirect(source->GetPin(0), encoder->GetPin(0), nullptr)));
    // The refusal must leave the pin free for the next attempt.
    EXPECT_FALSE(encoder->GetPin(0)->IsConnected());

    // The same allocator without its cap: the connection now succeeds, so the earlier failure was
    // due to the number of buffers alone.
    provider->maxBuffers = 0;
    ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), encoder->GetPin(0), nullptr), S_OK);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(provider->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 7);
    EXPECT_GE(props.cbBuffer, 64 * 64 * 3 / 2);
    EXPECT_EQ(encoder->GetEncoder()->m_pExternalAllocator, nullptr);  // no SDK allocator was offered
}
