// The DirectShow engine outside a graph, over the scripted SDK: negotiation rules, the control face, the
// hardware input pin and its Direct3D device manager.
#include <gtest/gtest.h>

#include <evr.h>
#include <mferror.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "common/media/guids.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/params/media_utils.h"
#include "tests/common/fake_sample.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"

namespace {

// SetUp only starts COM; a test calls Create itself, so it can script the runtime first, as the
// hardware pin test does with UseHardware.
class DshowEngineTest : public testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override
    {
        // A test that ended before making a filter leaves the pointer null. The filter has to be
        // released before CoUninitialize, while COM is still up on this thread.
        if (filter) {
            filter->Release();
        }
        CoUninitialize();
    }
    void Create()
    {
        HRESULT hr = S_OK;
        filter = new CMediaSDKEncVideoFilter(L"test", nullptr, &hr);
        // The reference that TearDown gives back.
        filter->AddRef();
        ASSERT_EQ(hr, S_OK);
        // Both pins are asked for here, before any test goes through InputPin() or OutputPin().
        ASSERT_TRUE(filter->GetPin(0) && filter->GetPin(1));
    }
    // Applies an input type as a connection would.
    HRESULT Connect(const CMediaType& type)
    {
        // A refused type returns the check's own failure code and never reaches SetMediaType, so
        // the pin keeps the type it had.
        HRESULT hr = filter->InputPin()->CheckMediaType(&type);
        return FAILED(hr) ? hr : filter->InputPin()->SetMediaType(&type);
    }

    // As a fixture member it outlives TearDown, so the filter is released while the scripted
    // runtime still exists.
    ScriptedRuntime script;
    CMediaSDKEncVideoFilter* filter = nullptr;
};

// In 100 ns units: 400000 is 40 ms, one frame at 25 per second.
constexpr REFERENCE_TIME FRAME = 400000;

// The filter with a notifier of the test's instead of its output pin, and the output times it would stamp.
class StreamingFilter : public CMediaSDKEncVideoFilter {
public:
    explicit StreamingFilter(HRESULT* phr) : CMediaSDKEncVideoFilter(L"test", nullptr, phr) {}
    void SetNotifier(INotifier* pNotifier) { m_pNotifierOverride = pNotifier; }
    TimePair NextOutputTimes() { return m_Times.NextOutput(); }
};

// Takes one pair of output times for each bitstream, so frames[i] and times[i] describe the same
// output. The owner must be set before the first bitstream arrives; Start sees to that.
class TimeCollector : public INotifier {
public:
    int NotifyBitstream(mfxBitstream* bs) override
    {
        // The tests take the same mutex before they read the vectors.
        std::lock_guard lock(mutex);
        frames.push_back(*ReadFakeFrame({bs->Data + bs->DataOffset, bs->DataLength}));
        times.push_back(owner->NextOutputTimes());
        return 0;
    }
    std::mutex mutex;
    std::vector<FakeFrame> frames;
    std::vector<TimePair> times;
    StreamingFilter* owner = nullptr;
};

// A sample with times whose picture is already an SDK surface of the upstream filter.
class SurfaceSample : public FakeSample, public IMfxSurfaceSample {
public:
    // 64 * 64 * 3 / 2 is 6144 bytes: 4096 of luma, then 2048 of interleaved chroma. The surface
    // points into this buffer, which is why UV starts at offset 4096 and both planes share a pitch
    // of 64.
    SurfaceSample(REFERENCE_TIME start) : FakeSample(64 * 64 * 3 / 2, 64 * 64 * 3 / 2), m_Start(start)
    {
        surface.Info.FourCC = MFX_FOURCC_NV12;
        surface.Info.Width = surface.Info.CropW = 64;
        surface.Info.Height = surface.Info.CropH = 64;
        surface.Info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
        surface.Info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
        surface.Data.Y = bytes.data();
        surface.Data.UV = bytes.data() + 64 * 64;
        surface.Data.Pitch = 64;
        // SDK time stamps count at 90 kHz: a start of 400000 (40 ms) becomes 3600.
        surface.Data.TimeStamp = static_cast<mfxU64>(ReferenceTimeToMfxTime(start));
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // The interface is a second base of this class, so the cast has to yield that base's
        // pointer and not the sample's. Other interfaces are left to FakeSample.
        if (riid == __uuidof(IMfxSurfaceSample)) {
            *ppv = static_cast<IMfxSurfaceSample*>(this);
            AddRef();
            return S_OK;
        }
        return FakeSample::QueryInterface(riid, ppv);
    }
    // Both bases declare AddRef and Release; forwarding them gives the object one count whichever
    // interface the caller holds.
    STDMETHODIMP_(ULONG) AddRef() override { return FakeSample::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return FakeSample::Release(); }
    // Hands out the member itself without adding a reference, so the pointer is good only as long
    // as the sample lives.
    HRESULT STDMETHODCALLTYPE GetSurface(mfxFrameSurface1** ppSurface) override
    {
        *ppSurface = &surface;
        return S_OK;
    }
    mfxFrameSurface1 surface{};

private:
    REFERENCE_TIME m_Start;
};

class DshowStreamingTest : public DshowEngineTest {
protected:
    // Brings a filter to the streaming state without a graph: input type, output type, settings,
    // notifier, and StartStreaming last.
    void Start(const CMediaType& input)
    {
        HRESULT hr = S_OK;
        streaming = new StreamingFilter(&hr);
        streaming->AddRef();
        // The same object under the base fixture's pointer: helpers like Connect work on it, and
        // the base TearDown drops its single reference.
        filter = streaming;
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(filter->GetPin(0) && filter->GetPin(1));
        ASSERT_EQ(Connect(input), S_OK);
        ASSERT_EQ(filter->OutputPin()->SetMediaType(Ref(OutputType(MAKEFOURCC('H', '2', '6', '5'), 64, 64))),
                  S_OK);
        const H265EncoderSettings settings = DefaultSettings();
        ASSERT_EQ(filter->ApplyEncoderSettings(&settings, 0, 0), S_OK);
        collector.owner = streaming;
        // Set before streaming starts, so that the first bitstream already goes to the collector
        // and not to the output pin.
        streaming->SetNotifier(&collector);
        ASSERT_EQ(filter->StartStreaming(), S_OK);
    }
    // The default length is one 64x64 NV12 picture, 6144 bytes. The result is that of
    // EncodeSample, so tests can expect a refusal.
    HRESULT SendBuffer(REFERENCE_TIME start, LONG length = 64 * 64 * 3 / 2)
    {
        // The core may keep the sample past the call: it lives as long as the test.
        samples.push_back(std::make_unique<FakeSample>(static_cast<size_t>(length), length));
        return filter->EncodeSample(samples.back().get(), start, start + FRAME);
    }
    void TearDown() override
    {
        // The filter goes first: clearing the vector destroys the samples whatever their reference
        // counts, and the core may still hold some until then.
        DshowEngineTest::TearDown();
        samples.clear();
    }

    std::vector<std::unique_ptr<FakeSample>> samples;

    StreamingFilter* streaming = nullptr;
    TimeCollector collector;
};

}  // namespace

// Sends a buffer, an upstream surface and a buffer again, so the core switches its input mode
// twice within one stream. The three outputs must still carry 0, 400000 and 800000; a surface
// whose times were not queued would shift or shorten that row.
TEST_F(DshowStreamingTest, UpstreamSurfacesHaveTheirTimesQueuedToo)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    ASSERT_EQ(SendBuffer(0), S_OK);
    SurfaceSample upstream(FRAME);  // the core keeps no upstream sample
    ASSERT_EQ(filter->EncodeSample(&upstream, FRAME, 2 * FRAME), S_OK);
    EXPECT_EQ(filter->GetEncoder()->m_bExternalSurfaces, 1);
    ASSERT_EQ(SendBuffer(2 * FRAME), S_OK);
    EXPECT_EQ(filter->GetEncoder()->m_bExternalSurfaces, 0);
    // Draining brings out the frames the encoder still holds, before the outputs are counted.
    ASSERT_EQ(filter->Drain(), S_OK);
    filter->StopStreaming();
    std::lock_guard lock(collector.mutex);
    ASSERT_EQ(collector.times.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(collector.times[i].start, i * FRAME) << i;
        EXPECT_EQ(collector.frames[i].timeStamp, ReferenceTimeToMfxTime(i * FRAME)) << i;
    }
}

TEST_F(DshowStreamingTest, ShortSamplesAreRefused)
{
    Start(InputType(KSUBTYPE_YUY2, {64, 48}));
    // A 64x48 YUY2 picture takes 64 * 2 * 48 = 6144 bytes; 6143 is one too few.
    EXPECT_EQ(SendBuffer(0, 64 * 2 * 48 - 1), E_FAIL);
    EXPECT_EQ(SendBuffer(FRAME, 64 * 2 * 48), S_OK);
    // While streaming, a null sample is accepted and yields no output; after StopStreaming the
    // same call reports the wrong state.
    EXPECT_EQ(filter->EncodeSample(nullptr, 0, 0), S_OK);
    ASSERT_EQ(filter->Drain(), S_OK);
    filter->StopStreaming();
    EXPECT_EQ(filter->EncodeSample(nullptr, 0, 0), VFW_E_WRONG_STATE);
    std::lock_guard lock(collector.mutex);
    ASSERT_EQ(collector.times.size(), 1u);
    // The refused sample left no times behind: the only output starts at FRAME, not at 0.
    EXPECT_EQ(collector.times[0].start, FRAME);
}

// While streaming with a preset and VBR, a record that differs only in its bit rate reaches the
// encoder as a single Reset carrying the new rate.
TEST_F(DshowStreamingTest, BitRateOnlyChangeUnderLowLatency)
{
    Start(InputType(KSUBTYPE_NV12, {64, 64}));
    filter->StopStreaming();
    VideoEncoderParams p = filter->StoredParams();
    p.Preset = 4;
    p.RateControlMethod = MFX_RATECONTROL_VBR;
    p.TargetKbps = 2000;
    ASSERT_EQ(filter->SetParams(&p), S_OK);
    ASSERT_EQ(filter->StartStreaming(), S_OK);
    ASSERT_EQ(SendBuffer(0), S_OK);
    // Counted after the first frame, so that only resets caused by the later SetParams calls make
    // a difference.
    const int resets = script.Count("MFXVideoENCODE_Reset");
    p.TargetKbps = 3000;
    ASSERT_EQ(filter->SetParams(&p), S_OK);
    const std::vector<ScriptedCall> calls = script.Calls("MFXVideoENCODE_Reset");
    ASSERT_EQ(static_cast<int>(calls.size()), resets + 1);
    EXPECT_EQ(calls.back().param->mfx.TargetKbps, 3000);
    // With no preset the record goes the full way.
    p.Preset = 0;
    ASSERT_EQ(filter->SetParams(&p), S_OK);
    EXPECT_EQ(script.Count("MFXVideoENCODE_Reset"), resets + 1);
    ASSERT_EQ(filter->Drain(), S_OK);
    filter->StopStreaming();
}

TEST_F(DshowEngineTest, InputTypesAndTheirFrameSizes)
{
    Create();
    EXPECT_EQ(filter->CheckInputType(Ref(InputType(KSUBTYPE_NV12, {3000, 1400}))), S_OK);
    // The size that passed as NV12 fails as YUY2, so the limit depends on the subtype.
    EXPECT_EQ(filter->CheckInputType(Ref(InputType(KSUBTYPE_YUY2, {3000, 1400}))), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(filter->CheckInputType(Ref(InputType(KSUBTYPE_YUY2, {2000, 2000}))), S_OK);
    EXPECT_EQ(filter->CheckInputType(Ref(InputType(KSUBTYPE_UYVY, {640, 480}))), VFW_E_INVALIDMEDIATYPE);
    // An odd width is cropped to even, and the surface width is rounded up to a multiple of 32:
    // 1921 gives 1920 and 1920, 1930 stays 1930 and gives 1952. The height of 1080 becomes 1088.
    for (auto [width, cropW, alignedW] : {std::tuple{1921, 1920, 1920}, {1930, 1930, 1952}}) {
        ASSERT_EQ(Connect(InputType(KSUBTYPE_NV12, {width, 1080})), S_OK);
        EXPECT_EQ(filter->EncoderParams().mfx.FrameInfo.CropW, cropW);
        EXPECT_EQ(filter->EncoderParams().mfx.FrameInfo.Width, alignedW);
        EXPECT_EQ(filter->EncoderParams().mfx.FrameInfo.Height, 1088);
    }
    // An equal type changes nothing.
    ASSERT_EQ(Connect(InputType(KSUBTYPE_NV12, {1930, 1080})), S_OK);
}

TEST_F(DshowEngineTest, AllocatorRequirements)
{
    Create();
    ALLOCATOR_PROPERTIES props{};
    script.SetSurfaceCounts(7, 0);
    ASSERT_EQ(Connect(InputType(KSUBTYPE_NV12, {1920, 1080})), S_OK);
    ASSERT_EQ(
        filter->InputPin()->GetAllocatorRequirementsFor(Ref(InputType(KSUBTYPE_NV12, {1920, 1080})), &props),
        S_OK);
    // The buffer holds the aligned picture at 12 bits per pixel: 1920 * 3 / 2 = 2880 bytes for
    // each of 1088 rows.
    EXPECT_EQ(props.cbBuffer, 1088 * 2880);
    EXPECT_EQ(props.cBuffers, 7);
    EXPECT_EQ(props.cbAlign, 16);
    // The size follows the type passed in, not the connected one: 1922 aligns to 1952, and 1952 *
    // 3 / 2 = 2928.
    filter->InputPin()->GetAllocatorRequirementsFor(Ref(InputType(KSUBTYPE_NV12, {1922, 1080})), &props);
    EXPECT_EQ(props.cbBuffer, 1088 * 2928);
    // When the surface query fails, 16 buffers.
    script.Fail("MFXVideoENCODE_QueryIOSurf", script.Count("MFXVideoENCODE_QueryIOSurf") + 1,
                MFX_ERR_UNSUPPORTED);
    filter->InputPin()->GetAllocatorRequirementsFor(Ref(InputType(KSUBTYPE_NV12, {1920, 1080})), &props);
    EXPECT_EQ(props.cBuffers, 16);
}

TEST_F(DshowEngineTest, OutputTypes)
{
    Create();
    CMediaType out;
    EXPECT_EQ(filter->GetMediaType(0, &out), E_UNEXPECTED);  // no input yet
}

TEST_F(DshowEngineTest, ControlFaceAndName)
{
    Create();
    BSTR first = nullptr, second = nullptr;
    ASSERT_EQ(filter->GetName(&first), S_OK);
    ASSERT_EQ(filter->GetName(&second), S_OK);
    // Compares pointers, not text: each call must allocate its own string, and the second is still
    // read after the first is freed.
    EXPECT_NE(first, second) << "the caller frees what it gets";
    SysFreeString(first);
    EXPECT_STREQ(second, L"KOVA MF H265 Encoder");
    SysFreeString(second);

    IConfigureVideoEncoder* configure = nullptr;
    ASSERT_EQ(filter->QueryInterface(__uuidof(IConfigureVideoEncoder), reinterpret_cast<void**>(&configure)),
              S_OK);
    VideoEncoderParams p{};
    ASSERT_EQ(configure->GetParams(&p), S_OK);
    // The defaults of a filter to which no settings were applied.
    EXPECT_EQ(p.GopPicSize, 16u);
    EXPECT_EQ(p.GopRefDist, 3u);
    configure->Release();

    IShareMfxSession* share = nullptr;
    ASSERT_EQ(
        filter->InputPin()->QueryInterface(__uuidof(IShareMfxSession), reinterpret_cast<void**>(&share)),
        S_OK);
    MFXVideoSession* session = nullptr;
    ASSERT_EQ(share->GetSession(&session), S_OK);
    // The pin shares the core's own session object, not a copy.
    EXPECT_EQ(session, &filter->GetEncoder()->m_Session);
    share->Release();

    ASSERT_EQ(Connect(InputType(KSUBTYPE_NV12, {640, 480})), S_OK);
    p = filter->StoredParams();
    p.FrameRateConversion = 1;
    p.FrameRateExtN = 25;
    p.FrameRateExtD = 1;
    ASSERT_EQ(filter->SetParams(&p), S_OK);
    // The converter exists only while the stored record asks for conversion; clearing the flag
    // removes it again.
    EXPECT_NE(filter->RateConverter(), nullptr);
    p.FrameRateConversion = 0;
    ASSERT_EQ(filter->SetParams(&p), S_OK);
    EXPECT_EQ(filter->RateConverter(), nullptr);
    p.Preset = 9;
    EXPECT_EQ(filter->SetParams(&p), E_FAIL);
    // A refused record leaves the stored one as it was, so the preset is still 0.
    EXPECT_EQ(filter->StoredParams().Preset, 0u);
}

#ifdef _WIN64
// With the hardware runtime the input pin offers a Direct3D 9 device manager to an upstream
// decoder, and only under the video acceleration service.
TEST_F(DshowEngineTest, HardwareInputPinHandsOutADeviceManager)
{
    script.UseHardware();
    Create();
    IMFGetService* service = nullptr;
    ASSERT_EQ(filter->GetPin(0)->QueryInterface(__uuidof(IMFGetService), reinterpret_cast<void**>(&service)),
              S_OK);
    IUnknown* other = nullptr;
    EXPECT_EQ(service->GetService(MR_VIDEO_RENDER_SERVICE, __uuidof(IDirect3DDeviceManager9),
                                  reinterpret_cast<void**>(&other)),
              MF_E_UNSUPPORTED_SERVICE);
    IDirect3DDeviceManager9* manager = nullptr;
    ASSERT_EQ(service->GetService(MR_VIDEO_ACCELERATION_SERVICE, __uuidof(IDirect3DDeviceManager9),
                                  reinterpret_cast<void**>(&manager)),
              S_OK);
    ASSERT_NE(manager, nullptr);
    HANDLE device = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&device), S_OK);
    IDirect3DDevice9* d3d = nullptr;
    EXPECT_EQ(manager->LockDevice(device, &d3d, TRUE), S_OK);
    ASSERT_NE(d3d, nullptr);
    // The lock ends first, then the device reference that LockDevice returned, then the handle.
    manager->UnlockDevice(device, FALSE);
    d3d->Release();
    manager->CloseDeviceHandle(device);
    IDirect3DDeviceManager9* again = nullptr;
    ASSERT_EQ(service->GetService(MR_VIDEO_ACCELERATION_SERVICE, __uuidof(IDirect3DDeviceManager9),
                                  reinterpret_cast<void**>(&again)),
              S_OK);
    // Repeated requests yield the same manager, each with a reference of its own, hence the two
    // releases.
    EXPECT_EQ(again, manager);
    again->Release();
    manager->Release();
    service->Release();

    IDirectXVideoMemoryConfiguration* memory = nullptr;
    ASSERT_EQ(filter->GetPin(0)->QueryInterface(__uuidof(IDirectXVideoMemoryConfiguration),
                                                reinterpret_cast<void**>(&memory)),
              S_OK);
    DXVA2_SurfaceType type{};
    EXPECT_EQ(memory->GetAvailableSurfaceTypeByIndex(0, &type), S_OK);
    EXPECT_EQ(type, DXVA2_SurfaceType_DecoderRenderTarget);
    // Decoder render targets are the only surface type on offer: index 1 is past the end, and type
    // 1, the processor render target, is refused.
    EXPECT_EQ(memory->GetAvailableSurfaceTypeByIndex(1, &type), E_FAIL);
    EXPECT_EQ(memory->SetSurfaceType(static_cast<DXVA2_SurfaceType>(1)), E_FAIL);
    memory->Release();
}
#endif

// The counterpart on the default software runtime: the pin does not even expose the service
// interface.
TEST_F(DshowEngineTest, SoftwareInputPinHasNoDeviceManager)
{
    Create();
    IMFGetService* service = nullptr;
    EXPECT_EQ(filter->GetPin(0)->QueryInterface(__uuidof(IMFGetService), reinterpret_cast<void**>(&service)),
              E_NOINTERFACE);
}
