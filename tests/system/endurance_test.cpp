// A host that keeps going: transforms created, used and released over and over, and one long stream. After
// a warm-up the process's memory, handles and threads stay where they were, and every input sample comes
// back with the one reference that its host holds.
#include <mferror.h>

#include "tests/system/reliability.h"

namespace {

const InputFormat FORMAT{"NV12_128x96", Layout::NV12, 128, 96};
constexpr LONGLONG FRAME_TIME = 400000;

// Growth allowed after the warm-up: what Wine's own caches and the heaps' bookkeeping may settle into, far
// below what one leaked picture or session per cycle would add. The bytes in use in the heaps are exact, so
// their slack is smaller.
constexpr uint64_t MEMORY_SLACK = 6 << 20;
constexpr uint64_t HEAP_SLACK = 512 << 10;
// What x265 itself never gives back, measured through its own interface: every x265_encoder_open makes a copy
// of the parameters that nothing frees (1,168 bytes on x64), and an encoder that has encoded may leave a few
// KB more. A transform opens up to four encoders: its own and its header extraction's, each opened again to
// pin the level. The cycles below lose about 2.6 KB each, on x64 and on x86.
constexpr uint64_t X265_LOSS_PER_TRANSFORM = 8 << 10;
constexpr DWORD HANDLE_SLACK = 8;

// Input samples that a host reuses only once the transform has let them go, as a sample pool would.
class SamplePool {
public:
    // A free sample holding frame `index`; a new one when every sample is still in use.
    IMFSample* Take(int index)
    {
        for (ComPtr<IMFSample>& s : m_Samples) {
            if (ReferenceCount(s.Get()) == 1) {
                Fill(s.Get(), index);
                return s.Get();
            }
        }
        m_Samples.push_back(MakeSample(PackedPicture(FORMAT, index), index * FRAME_TIME));
        return m_Samples.back().Get();
    }
    // How many samples are still referenced by someone else.
    int Held() const
    {
        int held = 0;
        for (const ComPtr<IMFSample>& s : m_Samples) {
            held += ReferenceCount(s.Get()) != 1;
        }
        return held;
    }
    size_t Size() const { return m_Samples.size(); }

private:
    static void Fill(IMFSample* sample, int index)
    {
        const Bytes bytes = PackedPicture(FORMAT, index);
        ComPtr<IMFMediaBuffer> buffer;
        sample->GetBufferByIndex(0, &buffer);
        BYTE* p = nullptr;
        buffer->Lock(&p, nullptr, nullptr);
        std::copy(bytes.begin(), bytes.end(), p);
        buffer->Unlock();
        sample->SetSampleTime(index * FRAME_TIME);
    }
    std::vector<ComPtr<IMFSample>> m_Samples;
};

// Pushes frames first to first + count - 1 from the pool, pulling as it goes; returns the samples pulled.
size_t Push(IMFTransform* transform, SamplePool* pool, OutputPuller* puller, int first, int count)
{
    size_t pulled = 0;
    EncodedSample e;
    for (int i = first; i < first + count; ++i) {
        IMFSample* sample = pool->Take(i);
        HRESULT hr;
        while ((hr = transform->ProcessInput(0, sample, 0)) == MF_E_NOTACCEPTING) {
            while (puller->Pull(transform, &e) == S_OK) {
                ++pulled;
            }
        }
        EXPECT_EQ(hr, S_OK) << "frame " << i;
        if (FAILED(hr)) {
            break;
        }
        while (puller->Pull(transform, &e) == S_OK) {
            ++pulled;
        }
    }
    return pulled;
}

size_t Drain(IMFTransform* transform, OutputPuller* puller)
{
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
    size_t pulled = 0;
    EncodedSample e;
    HRESULT hr;
    while ((hr = puller->Pull(transform, &e)) == S_OK) {
        ++pulled;
    }
    EXPECT_EQ(hr, MF_E_TRANSFORM_NEED_MORE_INPUT);
    return pulled;
}

// `allowance`: what may be lost for good between the two figures, outside our code.
void ExpectFlat(const ProcessFigures& warm, const ProcessFigures& end, uint64_t allowance = 0)
{
    ASSERT_GT(warm.HeldBytes(), 0u);
    ASSERT_GT(warm.heapBytes, 0u);
    ASSERT_GT(warm.handles, 0u);
    EXPECT_LE(end.HeldBytes(), warm.HeldBytes() + MEMORY_SLACK + allowance)
        << ToString(warm) << " -> " << ToString(end);
    EXPECT_LE(end.heapBytes, warm.heapBytes + HEAP_SLACK + allowance)
        << ToString(warm) << " -> " << ToString(end);
    EXPECT_LE(end.handles, warm.handles + HANDLE_SLACK) << ToString(warm) << " -> " << ToString(end);
    EXPECT_LE(end.threads, warm.threads) << ToString(warm) << " -> " << ToString(end);
}

class EnduranceTest : public EncoderTest {};

TEST_F(EnduranceTest, CreateEncodeReleaseCyclesLeaveNothingBehind)
{
    const int cycles = LongRun() ? 200 : 16;
    const int warmUp = LongRun() ? 20 : 6;
    constexpr int FRAMES = 8;
    SamplePool pool;
    OutputPuller puller;
    ProcessFigures warm;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == warmUp) {
            warm = MeasureProcess();
        }
        ComPtr<IMFTransform> transform;
        ASSERT_EQ(CreateEncoder(&transform), S_OK) << "cycle " << cycle;
        ASSERT_EQ(CallMethod(transform.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
        ASSERT_TRUE(Negotiate(transform.Get(), FORMAT, cycle % 3)) << "cycle " << cycle;
        // Every other cycle ends without a drain: the release itself must let the frames in flight go.
        size_t pulled = Push(transform.Get(), &pool, &puller, cycle * FRAMES, FRAMES);
        if (cycle % 2 == 0) {
            pulled += Drain(transform.Get(), &puller);
            EXPECT_EQ(pulled, static_cast<size_t>(FRAMES)) << "cycle " << cycle;
            EXPECT_EQ(pool.Held(), 0) << "cycle " << cycle << ": samples still held after the drain";
        }
        transform.Reset();
        ASSERT_EQ(pool.Held(), 0) << "cycle " << cycle << ": samples still held after the release";
    }
    const ProcessFigures end = MeasureProcess();
    std::printf("%d cycles: after %d, %s; at the end, %s; %zu input samples\n", cycles, warmUp,
                ToString(warm).c_str(), ToString(end).c_str(), pool.Size());
    ExpectFlat(warm, end, static_cast<uint64_t>(cycles - warmUp) * X265_LOSS_PER_TRANSFORM);
}

TEST_F(EnduranceTest, LongStreamKeepsMemoryHandlesAndThreadsFlat)
{
    const int frames = LongRun() ? 10000 : 400;
    const int warmUp = frames / 10;
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CreateEncoder(&transform), S_OK);
    ASSERT_EQ(CallMethod(transform.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
    ASSERT_TRUE(Negotiate(transform.Get(), FORMAT, 0));
    SamplePool pool;
    OutputPuller puller;
    size_t pulled = Push(transform.Get(), &pool, &puller, 0, warmUp);
    const ProcessFigures warm = MeasureProcess();
    const size_t warmPool = pool.Size();
    pulled += Push(transform.Get(), &pool, &puller, warmUp, frames - warmUp);
    const ProcessFigures end = MeasureProcess();
    pulled += Drain(transform.Get(), &puller);
    std::printf("%d frames: after %d, %s; at the end, %s; %zu input samples\n", frames, warmUp,
                ToString(warm).c_str(), ToString(end).c_str(), pool.Size());
    EXPECT_EQ(pulled, static_cast<size_t>(frames));
    EXPECT_EQ(pool.Held(), 0);
    // The transform holds a bounded number of frames: the pool stopped growing once it was warm.
    EXPECT_EQ(pool.Size(), warmPool);
    ExpectFlat(warm, end);
    transform.Reset();
    EXPECT_EQ(pool.Held(), 0);
}

}  // namespace
