// The encoder core on the real software runtime and the x265 plug-in module: frames go through each of the
// four ways to the encoder, and ffmpeg must decode the right pictures, in order, all of them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/core/base_encoder.h"
#include "tests/engine/core/counting_allocator.h"
#include "tests/support/video.h"

namespace {

class StreamCollector : public INotifier {
public:
    // Room for 8 MiB is taken up front so that the appends in NotifyBitstream do not allocate
    // during the counted frames, as long as the stream fits.
    StreamCollector() { stream.reserve(8 << 20); }
    int NotifyBitstream(mfxBitstream* bs) override
    {
        std::lock_guard guard(lock);
        stream.insert(stream.end(), bs->Data + bs->DataOffset, bs->Data + bs->DataOffset + bs->DataLength);
        ++count;
        return 0;
    }
    std::mutex lock;
    Bytes stream;
    int count = 0;
};

// Release never deletes, because the sample is a member of Input and lives as long as it does. The
// count starts at 1 for the test's own reference, so a count back at 1 shows that the core has
// dropped all of its references.
class Sample : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    std::atomic<ULONG> references{1};
};

// One parameter set for the tests. The vpp and converter flags do not configure the core: they say
// which path it is expected to choose, and converter also decides how MakeParams describes an NV12
// input.
struct Way {
    const char* name;
    Layout layout;
    mfxU32 fourcc;
    int width, height;  // the picture
    CscOptions options;
    bool vpp, converter;
};

// An input as an engine wraps it: the sample owns the bytes, the record points into them.
struct Input {
    // The atomic count inside Sample makes an Input impossible to copy or move, so the tests
    // create their vectors at full size and never grow them.
    Bytes bytes;
    Sample sample;
};

// Makes the surface record with new and points it into the input's tightly packed bytes, so the
// input must outlive the record's use. The core takes over the record when it sets m_bInputHeld;
// otherwise the caller deletes it.
mfxFrameSurface1* Wrap(Input& input, const Way& way, const mfxFrameInfo& info, mfxI64 time)
{
    auto* surface = new mfxFrameSurface1{};
    surface->Info = info;
    mfxU8* p = input.bytes.data();
    const int w = way.width, h = way.height;
    mfxFrameData& data = surface->Data;
    switch (way.fourcc) {
    case MFX_FOURCC_NV12:
        data.Y = p;
        data.UV = p + w * h;
        data.Pitch = static_cast<mfxU16>(w);
        break;
    case MFX_FOURCC_YV12:
        data.Y = p;
        data.V = p + w * h;
        // YV12 stores V before U. For 160 × 90 the luma takes 14400 bytes, so V starts at 14400
        // and U, after 3600 bytes of V, at 18000.
        data.U = data.V + w * h / 4;
        data.Pitch = static_cast<mfxU16>(w);
        break;
    case MFX_FOURCC_YUY2:
        data.Y = p;
        data.U = p + 1;
        data.V = p + 3;
        data.Pitch = static_cast<mfxU16>(2 * w);
        break;
    case MFX_FOURCC_RGB4:
        data.R = p;
        data.G = p + 4;
        data.B = p + 8;
        data.Pitch = static_cast<mfxU16>(4 * w);
        break;
    }
    data.TimeStamp = static_cast<mfxU64>(time);
    return surface;
}

// The encoder's parameters for a way, and the pre-processing stage's from the input to them.
void MakeParams(const Way& way, mfxVideoParam* pEnc, mfxVideoParam* pVpp)
{
    mfxVideoParam& enc = *pEnc;
    enc = {};
    enc.AsyncDepth = 1;
    enc.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    enc.mfx.CodecId = MFX_CODEC_HEVC;
    enc.mfx.CodecProfile = MFX_PROFILE_HEVC_MAIN;
    enc.mfx.TargetUsage = MFX_TARGETUSAGE_BEST_SPEED;
    enc.mfx.GopPicSize = 12;
    enc.mfx.GopRefDist = 1;
    enc.mfx.RateControlMethod = MFX_RATECONTROL_CQP;
    enc.mfx.QPI = enc.mfx.QPP = enc.mfx.QPB = 22;
    mfxFrameInfo& fi = enc.mfx.FrameInfo;
    fi.FourCC = MFX_FOURCC_NV12;
    fi.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    fi.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    fi.FrameRateExtN = 30;
    fi.FrameRateExtD = 1;
    // 4:2:0 chroma covers two pixels each way, so an odd picture size is cut to the even one
    // below.
    fi.CropW = static_cast<mfxU16>(way.width & ~1);
    fi.CropH = static_cast<mfxU16>(way.height & ~1);
    // The coded size is rounded up to a multiple of 16 across and 32 down while the crop keeps the
    // picture: 160 × 90 gives 160 × 96 with CropH still 90.
    fi.Width = static_cast<mfxU16>((fi.CropW + 15) & ~15);
    fi.Height = static_cast<mfxU16>((fi.CropH + 31) & ~31);
    fi.AspectRatioW = fi.AspectRatioH = 1;

    mfxVideoParam& vpp = *pVpp;
    vpp = {};
    vpp.vpp.In = fi;
    vpp.vpp.In.FourCC = way.fourcc;
    // The input keeps the picture's own size, since its rows are packed without the padding of the
    // encoder's aligned surface.
    vpp.vpp.In.Width = vpp.vpp.In.CropW = static_cast<mfxU16>(way.width);
    vpp.vpp.In.Height = vpp.vpp.In.CropH = static_cast<mfxU16>(way.height);
    // NV12 that needs no conversion is described exactly as the encoder expects it, so In and Out
    // are equal.
    if (way.fourcc == MFX_FOURCC_NV12 && !way.converter) {
        vpp.vpp.In = fi;
    }
    vpp.vpp.Out = fi;
}

// Which thread made each allocation, and its size: the host's, the core's delivery thread's or another's.
std::string Describe(const std::vector<NotedAllocation>& notes, DWORD host, DWORD delivery)
{
    std::string text;
    for (const NotedAllocation& note : notes) {
        text += note.thread == host       ? " host:"
                : note.thread == delivery ? " delivery:"
                                          : " thread " + std::to_string(note.thread) + ":";
        text += std::to_string(note.size);
    }
    return text;
}

class EndToEnd : public testing::TestWithParam<Way> {};

TEST_P(EndToEnd, EveryFrameDecodesToItsPicture)
{
    const Way way = GetParam();
    mfxStatus sts = MFX_ERR_UNKNOWN;
    auto core = std::make_unique<CBaseEncoder>(MFX_CODEC_HEVC, 1, 1, &sts);
    ASSERT_EQ(sts, MFX_ERR_NONE);
    // The dispatcher knows no SDK plug-ins, so the encoder is the kernel module beside this program.
    EXPECT_NE(core->m_UserPlugin.pKernelLoader, nullptr);

    mfxVideoParam enc{}, vpp{};
    MakeParams(way, &enc, &vpp);
    core->m_CscOptions = way.options;
    core->m_nSuggestedSurfaces = 4;

    StreamCollector collector;
    ASSERT_EQ(core->Init(&enc, &vpp, &collector, FALSE), MFX_ERR_NONE);
    // Without these two checks a way could pass although its frames took another path to the
    // encoder.
    EXPECT_EQ(core->m_bUseVpp != 0, way.vpp);
    EXPECT_EQ(core->m_pConverter != nullptr, way.converter);

    constexpr int FRAMES = 48, WARM_UP = 24;  // the pool grows until outputs flow
    // Pictures and surface records are all made before the encoding loop, so their allocations
    // stay out of the counted frames.
    std::vector<Input> inputs(FRAMES);
    std::vector<mfxFrameSurface1*> surfaces(FRAMES);
    for (int k = 0; k < FRAMES; ++k) {
        inputs[k].bytes = Pack(MovingPicture(way.width, way.height, k), way.layout);
        surfaces[k] = Wrap(inputs[k], way, vpp.vpp.In, k * 3000);
    }
    long allocations = 0;
    mfxU32 poolItems = 0;
    for (int k = 0; k < FRAMES; ++k) {
        // Baselines are taken just before frame 24 is submitted, so the counted stretch is frames
        // 24 to 47.
        if (k == WARM_UP) {
            allocations = CountAllocations();
            poolItems = core->m_BitstreamPool.GetCount();
            StartNotingAllocations();
        }
        // Cleared before each call so that the value read afterwards speaks of this frame and not
        // of an earlier one.
        core->m_bInputHeld = 0;
        const mfxStatus result = core->EncodeFrame(&inputs[k].sample, surfaces[k]);
        ASSERT_TRUE(result == MFX_ERR_NONE || result == MFX_ERR_MORE_DATA) << result;
        if (!core->m_bInputHeld) {
            delete surfaces[k];
        }
    }
    // The difference is taken before StopNotingAllocations, whose result vector allocates and
    // would be counted as well.
    allocations = CountAllocations() - allocations;
    const std::vector<NotedAllocation> notes = StopNotingAllocations();
    // The pool may still grow to its limit when more bitstreams than before are out at once (four
    // allocations an item); nothing else allocates.
    const long poolGrowth = core->m_BitstreamPool.GetCount() - poolItems;
    EXPECT_LE(core->m_BitstreamPool.GetCount(), core->m_BitstreamPool.GetMaxCount());
    // Equality, not a limit: if the pool grew from 3 items to 5, exactly 8 allocations are
    // accepted, and with no growth none are.
    EXPECT_EQ(allocations, 4 * poolGrowth)
        << "allocations while encoding frames " << WARM_UP << " to " << FRAMES - 1 << ", by thread and size:"
        << Describe(notes, GetCurrentThreadId(), GetThreadId(core->m_hDeliveryThread));
    // Null arguments ask for output still inside the encoder. MFX_ERR_NONE means there may be
    // more, and MFX_ERR_MORE_DATA ends the drain.
    while ((sts = core->EncodeFrame(nullptr, nullptr)) == MFX_ERR_NONE) {
    }
    EXPECT_EQ(sts, MFX_ERR_MORE_DATA);
    // The core may still hold inputs after the drain, so it is stopped before the reference counts
    // are compared.
    core->Stop();
    for (const Input& input : inputs) {
        EXPECT_EQ(input.sample.references, 1u);
    }
    // The stream is read next without the collector's lock, so the core and its delivery thread
    // have to be gone first.
    core.reset();
    EXPECT_TRUE(DecodesToMovingPictures(collector.stream, way.width & ~1, way.height & ~1, FRAMES));
}

// Runs the core's whole life twice and compares the live allocations after each run, so what is
// loaded once and kept does not count as a leak.
TEST_P(EndToEnd, NothingIsLeftAllocatedOnceTheCoreIsGone)
{
    const Way way = GetParam();
    constexpr int FRAMES = 6;
    std::vector<Input> inputs(FRAMES);
    for (int k = 0; k < FRAMES; ++k) {
        inputs[k].bytes = Pack(MovingPicture(way.width, way.height, k), way.layout);
    }
    // Shared by both cycles and created outside them, so its buffer is in both live counts and its
    // bitstream count adds up over the two.
    StreamCollector collector;
    // A failed ASSERT returns only from this lambda; the test itself goes on to the comparisons
    // below.
    auto cycle = [&] {
        mfxVideoParam enc, vpp;
        MakeParams(way, &enc, &vpp);
        mfxStatus sts = MFX_ERR_UNKNOWN;
        auto core = std::make_unique<CBaseEncoder>(MFX_CODEC_HEVC, 1, 1, &sts);
        ASSERT_EQ(sts, MFX_ERR_NONE);
        core->m_CscOptions = way.options;
        ASSERT_EQ(core->Init(&enc, &vpp, &collector, FALSE), MFX_ERR_NONE);
        for (int k = 0; k < FRAMES; ++k) {
            mfxFrameSurface1* surface = Wrap(inputs[k], way, vpp.vpp.In, k * 3000);
            core->m_bInputHeld = 0;
            core->EncodeFrame(&inputs[k].sample, surface);
            if (!core->m_bInputHeld) {
                delete surface;
            }
        }
        while (core->EncodeFrame(nullptr, nullptr) == MFX_ERR_NONE) {
        }
        // There is no call to Stop here: destroying the core must by itself release the inputs and
        // everything else it holds.
        core.reset();
    };
    cycle();  // the first one loads the runtime and the plug-in module for good
    const long live = LiveAllocations();
    cycle();
    EXPECT_EQ(LiveAllocations(), live);
    // One bitstream is expected for each frame, so two cycles of 6 frames give 12.
    EXPECT_EQ(collector.count, 2 * FRAMES);
    for (const Input& input : inputs) {
        EXPECT_EQ(input.sample.references, 1u);
    }
}

// Each way appears as a test of its own, with its name as the suffix, which is why the names hold
// only letters. OwnConverter is the one whose height, 90, is not a multiple of 32, so its coded
// height of 96 differs from its crop.
INSTANTIATE_TEST_SUITE_P(
    Ways, EndToEnd,
    testing::Values(
        Way{"Direct", Layout::NV12, MFX_FOURCC_NV12, 160, 96, {0, 0}, false, false},
        Way{"SdkStage", Layout::YUY2, MFX_FOURCC_YUY2, 160, 96, {0, 0}, true, false},
        Way{"PluginChain", Layout::RGB32_BOTTOM_UP, MFX_FOURCC_RGB4, 160, 96, {1, 1}, true, false},
        Way{"OwnConverter", Layout::YV12, MFX_FOURCC_YV12, 160, 90, {0, 0}, false, true}),
    [](const testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

}  // namespace
