// The base classes in Wine's own filter graph: a transform filter between a test source and a test sink is
// connected, run, flushed and stopped, and of a chain of filters only the one at fault posts EC_ERRORABORT.
#include "common/baseclasses/streams.h"

#include <gtest/gtest.h>

#include <dvdmedia.h>

#include <string>
#include <vector>

#include "common/media/guids.h"
#include "common/system/graph.h"

namespace {

// Two distinct failure codes, so that a returned result or a posted event shows which filter it
// came from. The cast is needed because the values exceed the positive range of HRESULT.
constexpr HRESULT SINK_FAULT = static_cast<HRESULT>(0x8004FF01);
constexpr HRESULT TRANSFORM_FAULT = static_cast<HRESULT>(0x8004FF02);
constexpr BYTE SINK_FAILS_ON = 0x42;       // the sink fails for a sample whose first byte it receives is this
constexpr BYTE TRANSFORM_FAILS_ON = 0xEE;  // the transform fails for a sample whose first byte is this

const CLSID CLSID_TestSource = {0x1d0e63a1, 0x2c31, 0x4b55, {0x9a, 0x10, 0x3f, 0x6e, 0x11, 0x21, 0x4a, 0x01}};
const CLSID CLSID_TestTransform = {
    0x1d0e63a1, 0x2c31, 0x4b55, {0x9a, 0x10, 0x3f, 0x6e, 0x11, 0x21, 0x4a, 0x02}};
const CLSID CLSID_TestSink = {0x1d0e63a1, 0x2c31, 0x4b55, {0x9a, 0x10, 0x3f, 0x6e, 0x11, 0x21, 0x4a, 0x03}};

// The one format used throughout: 4 x 4 pixels of 4 bytes make 64 bytes, and 400000 units of 100
// ns make 40 ms a frame, the 25 frames a second expected in WalksAndReconnects.
CMediaType PictureType()
{
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_RGB32);
    type.SetFormatType(&FORMAT_VideoInfo);
    // The block is cleared as a whole before its fields are set, so those not named below are 0.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = 400000;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 4;
    info->bmiHeader.biHeight = 4;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biSizeImage = 64;
    type.SetSampleSize(64);
    return type;
}

// Only the major type and subtype decide; dimensions and format block are not looked at.
HRESULT AcceptPicture(const CMediaType* type)
{
    return *type->Type() == MEDIATYPE_Video && *type->Subtype() == MEDIASUBTYPE_RGB32
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

// A pin's one preferred type.
HRESULT OfferOne(int position, const CMediaType& offered, CMediaType* type)
{
    // A negative position is an error, while one past the end is a success code that ends the
    // enumeration. Position 0 is the only one that yields a type.
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    *type = offered;
    return S_OK;
}

HRESULT AskForBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // Raises the request to at least 2 buffers of 64 bytes and leaves larger wishes alone: a
    // request for 3 buffers stays at 3.
    request->cBuffers = request->cBuffers > 2 ? request->cBuffers : 2;
    request->cbBuffer = request->cbBuffer > 64 ? request->cbBuffer : 64;
    request->cbAlign = request->cbAlign ? request->cbAlign : 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    // An allocator may succeed and still grant less than was asked, so the actual size is checked.
    // Send and Transform write 64 bytes without looking at the buffer size.
    return FAILED(hr) ? hr : actual.cbBuffer < 64 ? E_FAIL : S_OK;
}

// ---- the source: one output pin that the test drives

class SourcePin : public CBaseOutputPin {
public:
    SourcePin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CBaseOutputPin(L"source pin", filter, lock, hr, L"Out")
    {}
    HRESULT CheckMediaType(const CMediaType* type) override { return AcceptPicture(type); }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        return OfferOne(position, PictureType(), type);
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        return AskForBuffers(allocator, request);
    }

    // Delivers one 64-byte sample on the caller's thread and returns what the delivery returned.
    // This is how the tests see the errors and refusals of the filters downstream.
    HRESULT Send(BYTE first, REFERENCE_TIME start)
    {
        IMediaSample* sample = nullptr;
        // With the graph stopped this already fails with VFW_E_NOT_COMMITTED, and there is no
        // sample to release.
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) {
            return hr;
        }
        BYTE* bytes = nullptr;
        sample->GetPointer(&bytes);
        for (int i = 0; i < 64; ++i) {
            // The values rise from first and wrap at 256: a first byte of 0xEE reaches 0 at index
            // 18. Only the first byte matters to the filters' fault checks.
            bytes[i] = static_cast<BYTE>(first + i);
        }
        sample->SetActualDataLength(64);
        REFERENCE_TIME stop = start + 400000;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        hr = Deliver(sample);
        // Released whatever the delivery returned. A sample kept back would be missing from the
        // small pool, and a later GetDeliveryBuffer could wait for it without end.
        sample->Release();
        return hr;
    }
};

class Source : public CBaseFilter {
public:
    Source() : CBaseFilter(L"source", nullptr, &m_Lock, CLSID_TestSource), m_Pin(this, &m_Lock, &m_hr) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
    SourcePin& Pin() { return m_Pin; }

private:
    CCritSec m_Lock;
    HRESULT m_hr = S_OK;
    // Must stay behind m_Lock and m_hr: members are constructed in declared order, and the pin's
    // constructor is given the addresses of both.
    SourcePin m_Pin;
};

// ---- the transform: inverts every byte

class Inverter : public CTransformFilter {
public:
    Inverter() : CTransformFilter(L"inverter", nullptr, CLSID_TestTransform) {}
    HRESULT CheckInputType(const CMediaType* type) override { return AcceptPicture(type); }
    // The input type is ignored because CheckInputType has judged it already.
    HRESULT CheckTransform(const CMediaType*, const CMediaType* out) override { return AcceptPicture(out); }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        // Offers the type the input pin was connected with, so the input has to be connected
        // first. This is why the tests can expect the same type on both sides.
        return OfferOne(position, m_pInput->CurrentMediaType(), type);
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        return AskForBuffers(allocator, request);
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        BYTE *from = nullptr, *to = nullptr;
        in->GetPointer(&from);
        out->GetPointer(&to);
        // Checked before anything is written or the length is set, so a marked sample fails with
        // no output produced.
        if (from[0] == TRANSFORM_FAILS_ON) {
            return TRANSFORM_FAULT;
        }
        LONG length = in->GetActualDataLength();
        for (LONG i = 0; i < length; ++i) {
            // 0x10 becomes 0xEF and 0x20 becomes 0xDF. The sink's checks and expectations work on
            // these inverted values.
            to[i] = static_cast<BYTE>(255 - from[i]);
        }
        out->SetActualDataLength(length);
        return S_OK;
    }
    // The overrides only count and then pass on to the base class, so its behaviour stays under
    // test. The counts add up over several runs and are not reset.
    HRESULT StartStreaming() override
    {
        ++starts;
        return CTransformFilter::StartStreaming();
    }
    HRESULT StopStreaming() override
    {
        ++stops;
        return CTransformFilter::StopStreaming();
    }
    HRESULT NotifyGraphOnError(HRESULT hr) override
    {
        // Counts the request itself, so it shows even for a filter that is in no graph and can
        // post no event.
        ++notified;
        return CTransformFilter::NotifyGraphOnError(hr);
    }
    int starts = 0, stops = 0, notified = 0;
};

// ---- the sink: records what arrives; fails, as the filter at fault, for one marked sample

class Sink;

class SinkPin : public CBaseInputPin {
public:
    SinkPin(Sink* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* type) override { return AcceptPicture(type); }
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

private:
    Sink* m_pSink;
};

class Sink : public CBaseFilter {
public:
    Sink() : CBaseFilter(L"sink", nullptr, &m_Lock, CLSID_TestSink), m_Pin(this, &m_Lock, &m_hr) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }

    // Filled by SinkPin as samples and calls arrive, and read by the tests after Send or the
    // matching Deliver call has returned. Nothing clears these between runs.
    std::vector<BYTE> firstBytes;
    std::vector<REFERENCE_TIME> starts;
    int endsOfStream = 0, flushes = 0;
    BOOL flushing = FALSE;

private:
    CCritSec m_Lock;
    HRESULT m_hr = S_OK;
    SinkPin m_Pin;
};

// Defined behind Sink because converting the Sink pointer to the base class needs the complete
// type.
SinkPin::SinkPin(Sink* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"sink pin", filter, lock, hr, L"In"), m_pSink(filter)
{}

STDMETHODIMP SinkPin::Receive(IMediaSample* sample)
{
    // The base class decides first whether the pin takes samples at all.
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Compared with S_OK and not tested with FAILED: during a flush the base class answers
    // S_FALSE, and such a sample must not be recorded.
    if (hr != S_OK) {
        return hr;
    }
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    if (bytes[0] == SINK_FAILS_ON) {
        // AbortByThisFilter latches the fault and returns a marker; OnError consumes the latch,
        // notifies the graph and gives back SINK_FAULT itself. The failing sample is not recorded,
        // as this returns before the push_back calls.
        return m_pSink->OnError(m_pSink->AbortByThisFilter(SINK_FAULT));
    }
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    m_pSink->firstBytes.push_back(bytes[0]);
    m_pSink->starts.push_back(start);
    return S_OK;
}

STDMETHODIMP SinkPin::EndOfStream()
{
    // Only counted: the sink posts no completion event to the graph.
    ++m_pSink->endsOfStream;
    return S_OK;
}

STDMETHODIMP SinkPin::BeginFlush()
{
    ++m_pSink->flushes;
    // Set here and cleared in EndFlush, which lets a test see that both calls came through the
    // inverter.
    m_pSink->flushing = TRUE;
    return CBaseInputPin::BeginFlush();
}

STDMETHODIMP SinkPin::EndFlush()
{
    m_pSink->flushing = FALSE;
    return CBaseInputPin::EndFlush();
}

// Owns one reference to a filter. The base classes start an object with a count of 0 and delete it
// on the last Release, so the filter has to come from new and be given its first reference here.
template <typename T>
struct Held {
    T* p;
    Held() : p(new T) { p->AddRef(); }
    ~Held() { p->Release(); }
    T* operator->() { return p; }
};

class FilterGraph : public testing::Test {
protected:
    // Builds source, inverter and sink into one graph for each test. An ASSERT that fails leaves
    // only this function, and TearDown still runs, which is why it checks each pointer.
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&m_pGraph)),
                  S_OK);
        m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
        m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pEvents));
        ASSERT_TRUE(m_pControl && m_pEvents);
        ASSERT_EQ(m_pGraph->AddFilter(source.p, L"source"), S_OK);
        ASSERT_EQ(m_pGraph->AddFilter(inverter.p, L"inverter"), S_OK);
        ASSERT_EQ(m_pGraph->AddFilter(sink.p, L"sink"), S_OK);
        // Upstream first: the inverter's output pin offers the type of its connected input.
        ASSERT_EQ(m_pGraph->ConnectDirect(source->GetPin(0), inverter->GetPin(0), nullptr), S_OK);
        ASSERT_EQ(m_pGraph->ConnectDirect(inverter->GetPin(1), sink->GetPin(0), nullptr), S_OK);
    }
    void TearDown() override
    {
        if (m_pControl) {
            // Stopped before the interfaces are let go, and all of them are released before COM is
            // closed.
            m_pControl->Stop();
            m_pControl->Release();
        }
        if (m_pEvents) {
            m_pEvents->Release();
        }
        if (m_pGraph) {
            m_pGraph->Release();
        }
        CoUninitialize();
    }

    void Run()
    {
        HRESULT hr = m_pControl->Run();
        // Run may return S_FALSE while the change is still under way, so any success is taken
        // here. GetState then waits up to 5 seconds for the running state.
        ASSERT_TRUE(SUCCEEDED(hr));
        OAFilterState state = State_Stopped;
        ASSERT_EQ(m_pControl->GetState(5000, &state), S_OK);
        ASSERT_EQ(state, State_Running);
    }

    // The EC_ERRORABORT events queued so far, by their first parameter.
    std::vector<LONG_PTR> ErrorAborts()
    {
        std::vector<LONG_PTR> aborts;
        long code = 0;
        LONG_PTR first = 0, second = 0;
        // Empties the queue, waiting up to 100 ms for each further event. Events of other kinds
        // are dropped, and a second call returns only what was posted since the first.
        while (m_pEvents->GetEvent(&code, &first, &second, 100) == S_OK) {
            if (code == EC_ERRORABORT) {
                aborts.push_back(first);
            }
            // Needed for the ignored events too, since their parameters may hold resources.
            m_pEvents->FreeEventParams(code, first, second);
        }
        return aborts;
    }

    Held<Source> source;
    Held<Inverter> inverter;
    Held<Sink> sink;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaEventEx* m_pEvents = nullptr;
};

TEST_F(FilterGraph, RunsFlushesAndStops)
{
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(inverter->GetPin(1)->ConnectionMediaType(&type), S_OK);
    EXPECT_TRUE(CMediaType(type) == PictureType());
    // ConnectionMediaType returned a copy whose format block belongs to the caller; the CMediaType
    // in the comparison made its own.
    FreeMediaType(type);

    Run();
    EXPECT_EQ(inverter->starts, 1);
    EXPECT_EQ(source->Pin().Send(0x10, 0), S_OK);
    EXPECT_EQ(source->Pin().Send(0x20, 400000), S_OK);
    ASSERT_EQ(sink->firstBytes, std::vector<BYTE>({0xEF, 0xDF}));
    EXPECT_EQ(sink->starts, std::vector<REFERENCE_TIME>({0, 400000}));

    // While flushing, samples are refused without an error; afterwards they flow again.
    EXPECT_EQ(source->Pin().DeliverBeginFlush(), S_OK);
    EXPECT_TRUE(sink->flushing);
    // S_FALSE is a success code, so the refusal does not count as a fault and no abort event
    // appears in the check after the stop.
    EXPECT_EQ(source->Pin().Send(0x30, 800000), S_FALSE);
    EXPECT_EQ(source->Pin().DeliverEndFlush(), S_OK);
    EXPECT_FALSE(sink->flushing);
    EXPECT_EQ(sink->flushes, 1);
    EXPECT_EQ(source->Pin().DeliverNewSegment(0, 10000000, 1.0), S_OK);
    EXPECT_EQ(source->Pin().Send(0x40, 0), S_OK);
    // 255 - 0x40 = 0xBF. The last entry is checked because the two samples from before the flush
    // are still in the list.
    EXPECT_EQ(sink->firstBytes.back(), 0xBF);
    EXPECT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    EXPECT_EQ(sink->endsOfStream, 1);

    ASSERT_EQ(m_pControl->Stop(), S_OK);
    EXPECT_EQ(inverter->stops, 1);
    // Stopping decommits the allocator, so Send fails while asking for a buffer and nothing is
    // delivered.
    EXPECT_EQ(source->Pin().Send(0x50, 0), VFW_E_NOT_COMMITTED);
    EXPECT_TRUE(ErrorAborts().empty());

    // Connected pins are enumerated and found by their ids.
    IEnumPins* pins = nullptr;
    ASSERT_EQ(inverter->EnumPins(&pins), S_OK);
    IPin* both[3] = {};
    ULONG fetched = 0;
    // Three pins are asked for and two exist, so the result is S_FALSE with fetched set to 2. Each
    // pin handed out carries a reference that the loop gives back.
    EXPECT_EQ(pins->Next(3, both, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i) {
        both[i]->Release();
    }
    pins->Release();
    IPin* found = nullptr;
    ASSERT_EQ(inverter->FindPin(L"Out", &found), S_OK);
    EXPECT_EQ(found, static_cast<IPin*>(inverter->GetPin(1)));
    found->Release();
}

TEST_F(FilterGraph, WalksAndReconnects)
{
    IPin* sinkPin = sink->GetPin(0);
    EXPECT_EQ(GetPinMediaKind(sinkPin), 1);
    double rate = 0;
    ASSERT_EQ(GetPinFrameRate(sinkPin, &rate), S_OK);
    // 10000000 / 400000 = 25, from the frame time in PictureType. The filter-level query below
    // must find the same rate.
    EXPECT_DOUBLE_EQ(rate, 25.0);
    ASSERT_EQ(GetFilterFrameRate(sink.p, &rate), S_OK);
    EXPECT_DOUBLE_EQ(rate, 25.0);
    EXPECT_TRUE(IsPinOfFilterNamed(sinkPin, L"sink"));
    EXPECT_EQ(GetRendererKind(sinkPin), 0);
    CLSID clsid;
    ASSERT_EQ(GetPinFilterClsid(inverter->GetPin(0), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestTransform);
    EXPECT_TRUE(GraphHasFilterClsid(m_pGraph, CLSID_TestSink));
    EXPECT_FALSE(GraphHasFilterClass(m_pGraph));
    EXPECT_FALSE(GraphHasNamedFilter(m_pGraph));
    WCHAR text[100];
    ASSERT_EQ(GetFilterNameAndClsid(inverter.p, text, 100), S_OK);
    EXPECT_STREQ(text, L"inverter {1D0E63A1-2C31-4B55-9A10-3F6E11214A02}");

    WCHAR component[64];
    EXPECT_EQ(GetComponentName(inverter.p, component, 64), S_OK);
    EXPECT_STREQ(component, L"inverter");
    // Without an object the result is S_FALSE, yet the default name is still written, so the text
    // can be used either way.
    EXPECT_EQ(GetComponentName(nullptr, component, 64), S_FALSE);
    EXPECT_STREQ(component, L"KOVA Multimedia Component");

    PIN_CONNECTION connections[4];
    int count = 0;
    ASSERT_EQ(CollectDownstreamConnections(source.p, connections, 4, &count), S_OK);
    // The walk goes on past the first neighbour: source to inverter, then inverter to sink. The
    // second entry therefore ends at the sink's pin.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(connections[1].pInput, sinkPin);
    ReleaseConnections(connections, count);

    // Reconnected while running, and running again afterwards.
    Run();
    // The null takes the place of a media type. The graph must come back to running by itself,
    // with the pins connected and samples flowing.
    ASSERT_EQ(ReconnectWithMediaType(m_pGraph, source->GetPin(0), nullptr), S_OK);
    OAFilterState state = State_Stopped;
    m_pControl->GetState(5000, &state);
    EXPECT_EQ(state, State_Running);
    EXPECT_TRUE(sink->GetPin(0)->IsConnected());
    EXPECT_EQ(source->Pin().Send(0x10, 0), S_OK);
    EXPECT_EQ(sink->firstBytes.back(), 0xEF);
}

TEST_F(FilterGraph, OnlyTheSinkAtFaultPostsErrorAbort)
{
    Run();
    // The sink receives 255 - first; the inverter passes the sink's own error upstream without an event.
    EXPECT_EQ(source->Pin().Send(255 - SINK_FAILS_ON, 0), SINK_FAULT);
    // Exactly one event: a second one from the inverter would make the list longer.
    EXPECT_EQ(ErrorAborts(), std::vector<LONG_PTR>({SINK_FAULT}));
    // A downstream fault does not make the inverter end the stream, in contrast to a fault of its
    // own in the next test.
    EXPECT_EQ(sink->endsOfStream, 0);
    EXPECT_EQ(source->Pin().Send(0x10, 400000), S_OK);  // the inverter keeps streaming
    EXPECT_EQ(sink->firstBytes.size(), 1u);
}

TEST_F(FilterGraph, OnlyTheTransformAtFaultPostsErrorAbort)
{
    Run();
    // 0xEE is sent as it is, because the transform checks the byte before inverting it.
    EXPECT_EQ(source->Pin().Send(TRANSFORM_FAILS_ON, 0), TRANSFORM_FAULT);
    EXPECT_EQ(ErrorAborts(), std::vector<LONG_PTR>({TRANSFORM_FAULT}));
    EXPECT_EQ(sink->endsOfStream, 1);  // the stream ends downstream
    // After its own fault the inverter refuses further samples until it is started again, even
    // good ones.
    EXPECT_EQ(source->Pin().Send(0x10, 400000), VFW_E_RUNTIME_ERROR);
    EXPECT_TRUE(sink->firstBytes.empty());

    // A new run starts clean.
    ASSERT_EQ(m_pControl->Stop(), S_OK);
    Run();
    EXPECT_EQ(source->Pin().Send(0x10, 0), S_OK);
    EXPECT_EQ(sink->firstBytes.size(), 1u);
    // The first ErrorAborts call emptied the queue, so anything found here would come from the
    // second run.
    EXPECT_TRUE(ErrorAborts().empty());
}

// A pin that cannot become active leaves the filter stopped, and the streaming it started stops again.
TEST_F(FilterGraph, AFailedPauseStopsStreamingAgain)
{
    IMemInputPin* sinkInput = nullptr;
    ASSERT_EQ(sink->GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&sinkInput)), S_OK);
    // This is the sink pin's allocator, which the connection to the inverter uses. Changing it
    // behind the filters' backs is what makes the pause fail.
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(sinkInput->GetAllocator(&allocator), S_OK);
    sinkInput->Release();
    // The second set asks for 0 buffers of 0 bytes with alignment 1. The usable properties are
    // read first so that they can be put back.
    ALLOCATOR_PROPERTIES usable{}, none{0, 0, 1, 0}, actual{};
    ASSERT_EQ(allocator->GetProperties(&usable), S_OK);
    ASSERT_EQ(allocator->SetProperties(&none, &actual), S_OK);  // nothing to commit

    // Called on the filter directly, so the graph and the other two filters stay stopped.
    EXPECT_TRUE(FAILED(inverter->Pause()));
    FILTER_STATE state = State_Running;
    EXPECT_EQ(inverter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(inverter->starts, 1);
    // Streaming had been started before the output pin failed, so it has to be stopped once to
    // balance it.
    EXPECT_EQ(inverter->stops, 1);

    ASSERT_EQ(allocator->SetProperties(&usable, &actual), S_OK);
    allocator->Release();
    EXPECT_EQ(inverter->Pause(), S_OK);
    // The counts run on from the failed attempt: the second start makes 2, and the Stop below
    // makes 2 stops.
    EXPECT_EQ(inverter->starts, 2);
    EXPECT_EQ(inverter->Stop(), S_OK);
    EXPECT_EQ(inverter->stops, 2);
}

// An engine's face that names it.
struct AboutFace : IEngineAboutProperty {
    // Owned by this object and freed in its destructor. GetName hands out this same string and not
    // a copy, so it is valid only as long as the object lives.
    BSTR name = SysAllocString(L"About name");
    ~AboutFace() { SysFreeString(name); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IEngineAboutProperty || riid == IID_IUnknown ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the object lives on the test's stack and must not be deleted through Release.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetName(BSTR* pName) override
    {
        *pName = name;
        return S_OK;
    }
};

TEST(Graph, ComponentNameFromTheEnginesAboutFace)
{
    AboutFace face;
    WCHAR component[64];
    EXPECT_EQ(GetComponentName(&face, component, 64), S_OK);
    EXPECT_STREQ(component, L"About name");
}

TEST(ErrorAbort, LatchesAreConsumedByOnError)
{
    // This filter is in no graph, so the latches can be checked without any event being posted.
    Held<Inverter> filter;
    // S_OK is no error: it is returned as it is and not replaced by the marker.
    EXPECT_EQ(filter->AbortByThisFilter(S_OK), S_OK);
    EXPECT_EQ(filter->OnError(E_FAIL), E_FAIL);  // nothing latched, no graph to tell
    // S_FALSE is latched as well, so that a refusal from downstream, as during a flush, comes back
    // as exactly S_FALSE. OnError turns the marker back into it and clears the latch.
    EXPECT_EQ(filter->AbortByDownstreamFilter(S_FALSE), E_ABORTED_BY_DOWNSTREAM_FILTER);
    EXPECT_EQ(filter->OnError(E_ABORTED_BY_DOWNSTREAM_FILTER), S_FALSE);
    EXPECT_EQ(filter->m_hrDownstreamError, S_OK);
    EXPECT_EQ(filter->AbortByThisFilter(E_UNEXPECTED), E_ABORTED_BY_THIS_FILTER);
    EXPECT_EQ(filter->NewSegment(0, 0, 1.0), S_OK);  // clears the latch: no notification follows
    EXPECT_EQ(filter->m_hrThisFilterError, S_OK);
    EXPECT_EQ(filter->OnError(S_OK), S_OK);

    EXPECT_EQ(filter->notified, 0);

    // The output pin's latches: a downstream error comes back without a notification, an own one after the
    // filter was told.
    auto* pin = static_cast<CBaseOutputPin*>(filter->GetPin(1));
    EXPECT_EQ(pin->AbortByDownstreamFilter(E_FAIL), E_ABORTED_BY_DOWNSTREAM_FILTER);
    // The latched error wins over the S_OK passed in. On the pin the latch alone decides, so the
    // marker need not be handed along.
    EXPECT_EQ(pin->OnError(S_OK), E_FAIL);
    EXPECT_EQ(filter->notified, 0);
    EXPECT_EQ(pin->AbortByThisFilter(E_UNEXPECTED), E_ABORTED_BY_THIS_FILTER);
    EXPECT_EQ(pin->OnError(S_OK), E_UNEXPECTED);
    EXPECT_EQ(filter->notified, 1);
    // Both latches have been consumed by now, so the argument comes back unchanged.
    EXPECT_EQ(pin->OnError(S_FALSE), S_FALSE);

    // Without notification an own error is still returned and cleared.
    filter->m_bNotifyGraphOfError = FALSE;
    filter->AbortByThisFilter(E_UNEXPECTED);
    EXPECT_EQ(filter->OnError(E_ABORTED_BY_THIS_FILTER), E_UNEXPECTED);
    EXPECT_EQ(filter->m_hrThisFilterError, S_OK);
}

}  // namespace
