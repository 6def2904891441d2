// The DirectShow engine on the software runtime and the x265 plug-in module: in Wine's filter graph between
// a test source and a test sink, and outside any graph as the stream-header extractor drives it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/baseclasses/streams.h"
#include "common/media/guids.h"
#include "engine/dshow/enc_video_filter.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/video.h"

namespace {

constexpr LONGLONG FRAME = 400000;
constexpr int WIDTH = 96;
constexpr int HEIGHT = 64;

// {5b1e7a10-...}: the test filters' class identifiers.
constexpr CLSID CLSID_TestSource = {
    0x5b1e7a10, 0x1f2e, 0x4c3d, {0x9a, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
constexpr CLSID CLSID_TestSink = {
    0x5b1e7a11, 0x1f2e, 0x4c3d, {0x9a, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

class SourcePin : public CBaseOutputPin {
public:
    SourcePin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CBaseOutputPin(L"source", filter, lock, hr, L"Out")
    {}
    HRESULT CheckMediaType(const CMediaType* type) override { return *type == m_Type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position != 0) {
            return VFW_S_NO_MORE_ITEMS;
        }
        return type->Set(m_Type);
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        request->cBuffers = std::max<long>(request->cBuffers, 24);  // the encoder may hold a dozen
        request->cbBuffer = std::max<long>(request->cbBuffer, WIDTH * HEIGHT * 3 / 2);
        request->cbAlign = std::max<long>(request->cbAlign, 1);
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT Send(int index)
    {
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) {
            return hr;
        }
        const Bytes bytes = Pack(MovingPicture(WIDTH, HEIGHT, index), Layout::NV12);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, bytes.data(), bytes.size());
        sample->SetActualDataLength(static_cast<long>(bytes.size()));
        REFERENCE_TIME start = index * FRAME, stop = start + FRAME;
        sample->SetTime(&start, &stop);
        hr = Deliver(sample);
        sample->Release();
        return hr;
    }

    CMediaType m_Type = InputType(KSUBTYPE_NV12, {WIDTH, HEIGHT});
};

class Source : public CBaseFilter {
public:
    Source()
        : CBaseFilter(L"source", nullptr, &m_Lock, CLSID_TestSource, nullptr), m_Pin(this, &m_Lock, &m_hr)
    {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
    SourcePin& Pin() { return m_Pin; }

private:
    CCritSec m_Lock;
    HRESULT m_hr = S_OK;
    SourcePin m_Pin;
};

class Sink;

class SinkPin : public CBaseInputPin {
public:
    SinkPin(Sink* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return type->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;

private:
    Sink* m_pSink;
};

class Sink : public CBaseFilter {
public:
    Sink() : CBaseFilter(L"sink", nullptr, &m_Lock, CLSID_TestSink, nullptr), m_Pin(this, &m_Lock, &m_hr) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }

    bool WaitForEndOfStream()
    {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, std::chrono::seconds(60), [&] { return endsOfStream > 0; });
    }

    std::mutex mutex;
    std::condition_variable ended;
    Bytes stream;
    std::vector<REFERENCE_TIME> starts;
    std::vector<BOOL> syncPoints;
    int endsOfStream = 0;
    int flushes = 0;
    bool blocking = false;
    bool blocked = false;

private:
    CCritSec m_Lock;
    HRESULT m_hr = S_OK;
    SinkPin m_Pin;
};

SinkPin::SinkPin(Sink* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"sink", filter, lock, hr, L"In"), m_pSink(filter)
{}

STDMETHODIMP SinkPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) {
        return hr;
    }
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    std::unique_lock lock(m_pSink->mutex);
    if (m_pSink->blocking) {
        // Held until a flush comes: the encoder's delivery thread waits here meanwhile.
        m_pSink->blocked = true;
        m_pSink->ended.notify_all();
        m_pSink->ended.wait(lock, [&] { return m_pSink->flushes > 0; });
        return S_FALSE;
    }
    m_pSink->stream.insert(m_pSink->stream.end(), bytes, bytes + sample->GetActualDataLength());
    m_pSink->starts.push_back(start);
    m_pSink->syncPoints.push_back(sample->IsSyncPoint() == S_OK);
    return S_OK;
}

STDMETHODIMP SinkPin::EndOfStream()
{
    std::lock_guard lock(m_pSink->mutex);
    ++m_pSink->endsOfStream;
    m_pSink->ended.notify_all();
    return S_OK;
}

STDMETHODIMP SinkPin::BeginFlush()
{
    {
        std::lock_guard lock(m_pSink->mutex);
        ++m_pSink->flushes;
        m_pSink->stream.clear();
        m_pSink->starts.clear();
        m_pSink->ended.notify_all();
    }
    return CBaseInputPin::BeginFlush();
}

class DshowGraphTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        HRESULT hr = S_OK;
        encoder = new CMediaSDKEncVideoFilter(L"encoder", nullptr, &hr);
        encoder->AddRef();
        ASSERT_EQ(hr, S_OK);
        source->AddRef();
        sink->AddRef();
    }
    void TearDown() override
    {
        if (control) {
            control->Stop();
            control->Release();
        }
        if (graph) {
            graph->Release();
        }
        encoder->Release();
        source->Release();
        sink->Release();
        CoUninitialize();
    }
    // preset 4 (low latency) makes each frame come out at once.
    void Build(uint32_t preset = 0)
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        ASSERT_EQ(graph->AddFilter(source, L"source"), S_OK);
        ASSERT_EQ(graph->AddFilter(encoder, L"encoder"), S_OK);
        ASSERT_EQ(graph->AddFilter(sink, L"sink"), S_OK);
        ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), encoder->GetPin(0), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(encoder->GetPin(1), sink->GetPin(0), nullptr), S_OK);
        H265EncoderSettings settings = DefaultSettings();
        ASSERT_EQ(encoder->ApplyEncoderSettings(&settings, 0, 0), S_OK);
        if (preset) {
            VideoEncoderParams p = encoder->StoredParams();
            p.Preset = preset;
            p.RateControlMethod = MFX_RATECONTROL_VBR;
            p.TargetKbps = 500;
            ASSERT_EQ(encoder->SetParams(&p), S_OK);
        }
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        OAFilterState state = State_Stopped;
        ASSERT_EQ(control->GetState(5000, &state), S_OK);
        ASSERT_EQ(state, State_Running);
    }

    CMediaSDKEncVideoFilter* encoder = nullptr;
    Source* source = new Source();
    Sink* sink = new Sink();
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
};

// Collects what the blank frame's run makes.
class Collector : public INotifier {
public:
    int NotifyBitstream(mfxBitstream* bs) override
    {
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), bs->Data + bs->DataOffset, bs->Data + bs->DataOffset + bs->DataLength);
        return 0;
    }
    std::mutex mutex;
    Bytes bytes;
};

bool HasNalUnit(const Bytes& stream, int type)
{
    for (size_t i = 0; i + 4 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 &&
            ((stream[i + 3] >> 1) & 0x3F) == type) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST_F(DshowGraphTest, SamplesBecomeADecodableStream)
{
    Build();
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(source->Pin().Send(i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    ASSERT_EQ(sink->starts.size(), 10u);
    for (size_t i = 0; i < sink->starts.size(); ++i) {
        EXPECT_EQ(sink->starts[i], static_cast<REFERENCE_TIME>(i) * FRAME);
    }
    EXPECT_TRUE(sink->syncPoints[0]);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 10));
    VideoEncoderStatistics stats{};
    ASSERT_EQ(encoder->GetStatistics(&stats), S_OK);
    EXPECT_EQ(stats.FramesSubmitted, 10u);
    EXPECT_EQ(stats.FramesEncoded, 10u);
}

TEST_F(DshowGraphTest, AFlushRestartsTheStream)
{
    Build();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(source->Pin().Send(20 + i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverBeginFlush(), S_OK);
    ASSERT_EQ(source->Pin().DeliverEndFlush(), S_OK);
    {
        std::lock_guard lock(sink->mutex);
        EXPECT_EQ(sink->flushes, 1);
        sink->stream.clear();
        sink->starts.clear();
    }
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(source->Pin().Send(i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 6));
}

TEST_F(DshowGraphTest, AFlushReachesABlockedDownstreamBeforeTheEncoderRestarts)
{
    Build(4);
    {
        std::lock_guard lock(sink->mutex);
        sink->blocking = true;
    }
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(source->Pin().Send(30 + i), S_OK);
        std::lock_guard lock(sink->mutex);
        if (sink->blocked) {
            break;
        }
    }
    {
        std::unique_lock lock(sink->mutex);
        ASSERT_TRUE(sink->ended.wait_for(lock, std::chrono::seconds(30), [&] { return sink->blocked; }));
    }
    // The restart waits for the delivery thread, which only the flush downstream lets go.
    ASSERT_EQ(source->Pin().DeliverBeginFlush(), S_OK);
    {
        std::lock_guard lock(sink->mutex);
        sink->blocking = false;
    }
    ASSERT_EQ(source->Pin().DeliverEndFlush(), S_OK);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(source->Pin().Send(i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 4));
}

TEST_F(DshowGraphTest, StopAndRunAgain)
{
    Build();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(source->Pin().Send(i), S_OK);
    }
    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    EXPECT_EQ(encoder->EncodeSample(nullptr, 0, 0), VFW_E_WRONG_STATE);
    {
        std::lock_guard lock(sink->mutex);
        sink->stream.clear();
        sink->starts.clear();
    }
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(source->Pin().Send(i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 5));
}

TEST_F(DshowGraphTest, BlankFrameGivesTheParameterSetsOfTheMediaFoundationPicture)
{
    for (auto [width, height] : {std::pair{720, 480}, {1360, 768}}) {
        Collector collector;
        const H265EncoderSettings settings = DefaultSettings();
        ASSERT_EQ(encoder->EncodeBlankFrame(&settings, 0, Ref(InputType(KSUBTYPE_YUY2, {width, height})),
                                            &collector),
                  S_OK);
        EXPECT_EQ(encoder->GetEncoder()->m_hDeliveryThread, nullptr) << "the core was left running";
        std::lock_guard lock(collector.mutex);
        ASSERT_FALSE(collector.bytes.empty());
        EXPECT_TRUE(HasNalUnit(collector.bytes, 32));  // VPS
        EXPECT_TRUE(HasNalUnit(collector.bytes, 33));  // SPS
        EXPECT_TRUE(HasNalUnit(collector.bytes, 34));  // PPS
        // The SDK encodes the frame that the Media Foundation engine gives it: the width rounded up to 16.
        const mfxFrameInfo& coded = encoder->GetEncoder()->m_EncoderParams.mfx.FrameInfo;
        EXPECT_EQ(coded.Width, (width + 15) / 16 * 16);
        EXPECT_EQ(coded.Height, (height + 31) / 32 * 32);
        const ScratchFolder folder;
        folder.Write("blank.h265", collector.bytes);
        const ProgramResult probe = folder.Run(
            "ffprobe -v error -f hevc -show_entries stream=width,height -of default=noprint_wrappers=1 "
            "blank.h265");
        char expected[64];
        std::snprintf(expected, sizeof expected, "width=%d\nheight=%d", width, height);
        EXPECT_NE(probe.output.find(expected), std::string::npos) << probe.output;
    }
}

TEST_F(DshowGraphTest, BlankFrameFailuresStopTheCore)
{
    Collector collector;
    H265EncoderSettings settings = DefaultSettings();
    EXPECT_EQ(encoder->EncodeBlankFrame(&settings, 0, nullptr, &collector), E_POINTER);
    CMediaType noHeader(&MEDIATYPE_Video);
    noHeader.SetSubtype(&KSUBTYPE_NV12);
    EXPECT_EQ(encoder->EncodeBlankFrame(&settings, 0, &noHeader, &collector), E_INVALIDARG);
    EXPECT_EQ(encoder->EncodeBlankFrame(&settings, 0, Ref(InputType(KSUBTYPE_NV12, {64, 64})), &collector),
              S_OK);
    EXPECT_EQ(encoder->GetEncoder()->m_hDeliveryThread, nullptr);
}
