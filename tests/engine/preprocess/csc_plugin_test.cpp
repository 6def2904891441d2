/*
 * Runs CSCPlugin the way a Media SDK session would, from RGB4 surfaces to NV12 frames. A fake core
 * counts surface references, a system memory allocator owns the output frame, and the fixture
 * performs the set-up calls in order: allocator, PluginInit, Init, then the options block. A
 * conversion then goes through Submit, which takes a task record and references both surfaces,
 * Execute, which converts a stripe, and FreeResources, which gives the record and the references
 * back. The last test works without the fixture to check calls made too early, too late or with
 * bad arguments.
 */
#include "engine/preprocess/csc_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/sysmem_frame_allocator.h"

namespace {

// The SDK's side of a plug-in: the core interface with counted references, nothing more.
struct FakeCore {
    FakeCore()
    {
        // The callbacks are lambdas without captures, as they must convert to C function pointers;
        // pthis is how they find this object again.
        core.pthis = this;
        core.IncreaseReference = [](mfxHDL pthis, mfxFrameData* data) -> mfxStatus {
            // The total shows whether references balance over a test, while Locked counts them on
            // the single frame.
            ++static_cast<FakeCore*>(pthis)->references;
            ++data->Locked;
            return MFX_ERR_NONE;
        };
        core.DecreaseReference = [](mfxHDL pthis, mfxFrameData* data) -> mfxStatus {
            --static_cast<FakeCore*>(pthis)->references;
            --data->Locked;
            return MFX_ERR_NONE;
        };
    }
    mfxCoreInterface core{};
    int references = 0;
};

constexpr int W = 6, H = 4;

mfxVideoParam Params(mfxU16 asyncDepth = 2)
{
    mfxVideoParam par{};
    par.AsyncDepth = asyncDepth;
    par.vpp.In.FourCC = MFX_FOURCC_RGB4;
    par.vpp.In.Width = par.vpp.In.CropW = W;
    par.vpp.In.Height = par.vpp.In.CropH = H;
    // The output copies the input's description and changes only the format, so both sides have
    // the same size and crop.
    par.vpp.Out = par.vpp.In;
    par.vpp.Out.FourCC = MFX_FOURCC_NV12;
    return par;
}

struct Fixture : testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(allocator.Init(nullptr), MFX_ERR_NONE);
        par = Params();
        ASSERT_EQ(plugin->SetAllocator(allocator.GetRecord()), MFX_ERR_NONE);
        // PluginInit comes before Init, which returns MFX_ERR_NULL_PTR without a core.
        ASSERT_EQ(plugin->PluginInit(&core.core), MFX_ERR_NONE);
        ASSERT_EQ(plugin->Init(&par), MFX_ERR_NONE);
        CscOptionsBlock options{0, 1};
        ASSERT_EQ(plugin->SetAuxParams(&options, sizeof(options)), MFX_ERR_NONE);

        // The engine's input: packed pixels in place, without a memory id. Row y, column x is (x, 40 y, 200).
        pixels.resize(4 * W * H);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // Blue grows with x and green with y, so swapped rows or columns change the
                // result. The largest values, 5 × 40 = 200 and 3 × 60 = 180, still fit a byte.
                uint8_t* p = &pixels[4 * (y * W + x)];
                p[0] = static_cast<uint8_t>(x * 40);
                p[1] = static_cast<uint8_t>(y * 60);
                p[2] = 200;
                p[3] = 0;
            }
        }
        input.Info = par.vpp.In;
        input.Data.B = pixels.data();
        input.Data.G = pixels.data() + 1;
        input.Data.R = pixels.data() + 2;
        input.Data.Pitch = 4 * W;

        mfxFrameAllocRequest request{};
        request.Info = par.vpp.Out;
        request.Type = MFX_MEMTYPE_FROM_VPPOUT | MFX_MEMTYPE_SYSTEM_MEMORY;
        request.NumFrameMin = request.NumFrameSuggested = 1;
        ASSERT_EQ(allocator.AllocFrames(&request, &response), MFX_ERR_NONE);
        output.Info = par.vpp.Out;
        // Only the memory id is set; the plane pointers stay null until the plug-in locks the
        // frame through the allocator.
        output.Data.MemId = response.mids[0];
    }
    void TearDown() override { allocator.FreeFrames(&response); }

    // Submit takes arrays of opaque handles, so a single surface is wrapped in an array of one on
    // either side.
    mfxStatus Submit(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxThreadTask* task)
    {
        mfxHDL ins[1] = {in};
        mfxHDL outs[1] = {out};
        return plugin->Submit(ins, 1, outs, 1, task);
    }

    // Two 32-bit values, 8 bytes in all; SetAuxParams refuses a block of 4.
    struct CscOptionsBlock {
        mfxU32 bottomUp, usePlugin;
    };
    // Members are destroyed in reverse order, so the plug-in goes before the core and the
    // allocator it was given.
    SysMemFrameAllocator allocator;
    FakeCore core;
    std::unique_ptr<CSCPlugin> plugin = std::make_unique<CSCPlugin>();
    mfxVideoParam par{};
    std::vector<uint8_t> pixels;
    mfxFrameSurface1 input{};
    mfxFrameSurface1 output{};
    mfxFrameAllocResponse response{};
};

}  // namespace

TEST_F(Fixture, ConvertsATaskIntoTheOutputFrame)
{
    input.Data.TimeStamp = 900;
    input.Info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    mfxThreadTask task = nullptr;
    ASSERT_EQ(Submit(&input, &output, &task), MFX_ERR_NONE);
    // One reference for the input and one for the output, held until FreeResources.
    EXPECT_EQ(core.references, 2);
    EXPECT_EQ(output.Data.TimeStamp, 900u);
    EXPECT_EQ(output.Info.PicStruct, MFX_PICSTRUCT_PROGRESSIVE);
    ASSERT_EQ(plugin->Execute(task, 0, 0), MFX_TASK_DONE);
    EXPECT_EQ(plugin->Execute(task, 0, 1), MFX_TASK_DONE);  // beyond the one stripe
    ASSERT_EQ(plugin->FreeResources(task, MFX_ERR_NONE), MFX_ERR_NONE);
    EXPECT_EQ(core.references, 0);
    EXPECT_EQ(output.Data.Y, nullptr);       // locked for the stripe only
    EXPECT_EQ(input.Data.B, pixels.data());  // read in place, not unlocked

    mfxFrameData frame{};
    ASSERT_EQ(allocator.LockFrame(output.Data.MemId, &frame), MFX_ERR_NONE);
    // Pixel (x, y) = (B 40x, G 60y, R 200).
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // The constant 0x108000 is 16.5 × 65536: the luma offset of 16 plus a half for
            // rounding. Pixel (1, 1) has B 40, G 60, R 200, which gives 6,688,664 >> 16 = 102.
            const int expected = (6423 * 40 * x + 33030 * 60 * y + 16843 * 200 + 0x108000) >> 16;
            EXPECT_EQ(frame.Y[y * frame.Pitch + x], expected) << x << "," << y;
        }
    }
    // Chroma uses sums over the first 2×2 block: blue 0 + 40 + 0 + 40 = 80, green 0 + 0 + 60 + 60
    // = 120, red 4 × 200 = 800. The shift is 18 instead of 16 because a sum of four pixels needs
    // two more bits; U comes to 25,841,080 >> 18 = 98.
    const int sB = 40 * (0 + 1) * 2, sG = 60 * (0 + 1) * 2, sR = 800;
    EXPECT_EQ(frame.UV[0], (28770 * sB - 19071 * sG - 9699 * sR + 0x2008000) >> 18);
    EXPECT_EQ(frame.UV[1], (28770 * sR - 24117 * sG - 4653 * sB + 0x2008000) >> 18);
    allocator.UnlockFrame(output.Data.MemId, &frame);
}

TEST_F(Fixture, BottomUpStripesStartFromTheLastRow)
{
    CscOptionsBlock options{1, 1};
    // A second call replaces the options from SetUp and rebuilds the stripes without another Init.
    ASSERT_EQ(plugin->SetAuxParams(&options, sizeof(options)), MFX_ERR_NONE);
    EXPECT_TRUE(plugin->GetStripes()[0].bBottomUp);
    EXPECT_EQ(plugin->GetStripes()[0].firstRow, 0);
    EXPECT_EQ(plugin->GetStripes()[0].lastRow, H - 1);
    mfxThreadTask task = nullptr;
    ASSERT_EQ(Submit(&input, &output, &task), MFX_ERR_NONE);
    ASSERT_EQ(plugin->Execute(task, 0, 0), MFX_TASK_DONE);
    ASSERT_EQ(plugin->FreeResources(task, MFX_ERR_NONE), MFX_ERR_NONE);
    mfxFrameData frame{};
    ASSERT_EQ(allocator.LockFrame(output.Data.MemId, &frame), MFX_ERR_NONE);
    // At x = 0 blue is 0, and the last source row has green 180, so the first output byte is
    // 10,395,344 >> 16 = 158. Read top-down it would be 67.
    EXPECT_EQ(frame.Y[0], (33030 * 60 * (H - 1) + 16843 * 200 + 0x108000) >> 16);
    EXPECT_EQ(frame.Y[frame.Pitch], (33030 * 60 * (H - 2) + 16843 * 200 + 0x108000) >> 16);
    allocator.UnlockFrame(output.Data.MemId, &frame);
}

TEST_F(Fixture, BusyTasksAndRefusedSurfaces)
{
    mfxThreadTask first = nullptr, second = nullptr, third = nullptr;
    ASSERT_EQ(plugin->GetTaskCount(), 2u);
    ASSERT_EQ(Submit(&input, &output, &first), MFX_ERR_NONE);
    ASSERT_EQ(Submit(&input, &output, &second), MFX_ERR_NONE);
    // AsyncDepth 2 gives two task records and both are taken. The refused call leaves the task
    // pointer null and adds no reference: the count stays at two tasks × two surfaces.
    EXPECT_EQ(Submit(&input, &output, &third), MFX_WRN_DEVICE_BUSY);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(core.references, 4);
    ASSERT_EQ(plugin->FreeResources(first, MFX_ERR_NONE), MFX_ERR_NONE);
    ASSERT_EQ(Submit(&input, &output, &third), MFX_ERR_NONE);
    EXPECT_EQ(third, first);  // the freed record
    plugin->FreeResources(second, MFX_ERR_NONE);
    plugin->FreeResources(third, MFX_ERR_NONE);
    EXPECT_EQ(core.references, 0);

    mfxHDL two[2] = {&input, &input};
    mfxHDL outs[1] = {&output};
    mfxThreadTask task = nullptr;
    EXPECT_EQ(plugin->Submit(two, 2, outs, 1, &task), MFX_ERR_UNSUPPORTED);
    mfxFrameSurface1 narrow = output;
    // The output crop must match the input's, since the plug-in converts colours and does not
    // scale.
    narrow.Info.CropW = W - 2;
    EXPECT_EQ(Submit(&input, &narrow, &task), MFX_ERR_INVALID_VIDEO_PARAM);
    EXPECT_EQ(Submit(&input, &output, nullptr), MFX_ERR_NULL_PTR);

    // A surface that arrives mapped but with a memory id fails its task.
    mfxFrameSurface1 mapped = input;
    mapped.Data.MemId = response.mids[0];
    // Submit accepts this surface; the refusal comes only from Execute, and the record still has
    // to be freed.
    ASSERT_EQ(Submit(&mapped, &output, &task), MFX_ERR_NONE);
    EXPECT_EQ(plugin->Execute(task, 0, 0), MFX_ERR_UNSUPPORTED);
    plugin->FreeResources(task, MFX_ERR_NONE);
}

TEST(CSCPlugin, SetUpChecks)
{
    CSCPlugin plugin;
    mfxVideoParam par = Params(0);
    EXPECT_EQ(plugin.Init(&par), MFX_ERR_NULL_PTR);  // before PluginInit
    FakeCore core;
    ASSERT_EQ(plugin.PluginInit(&core.core), MFX_ERR_NONE);
    mfxVideoParam nv12 = par;
    nv12.vpp.In.FourCC = MFX_FOURCC_NV12;
    EXPECT_EQ(plugin.Init(&nv12), MFX_ERR_INVALID_VIDEO_PARAM);
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    // AsyncDepth is 0 here, yet two task records are made.
    EXPECT_EQ(plugin.GetTaskCount(), 2u);
    mfxU32 block[2] = {};
    EXPECT_EQ(plugin.SetAuxParams(block, 4), MFX_ERR_INVALID_VIDEO_PARAM);
    EXPECT_EQ(plugin.SetAuxParams(nullptr, 8), MFX_ERR_NULL_PTR);

    for (mfxU16 depth : {0, 1}) {
        mfxVideoParam shallow = Params(depth);
        mfxFrameAllocRequest in{}, out{};
        in.Type = 0x1234;
        ASSERT_EQ(plugin.QueryIOSurf(&shallow, &in, &out), MFX_ERR_NONE);
        // The input side needs one surface more than the depth: 1 for depth 0 and 2 for depth 1.
        // The output minimum stays at 1.
        EXPECT_EQ(in.NumFrameSuggested, depth + 1);
        EXPECT_EQ(out.NumFrameMin, 1);
        EXPECT_EQ(in.Type, 0x1234);  // left as the caller set it
        EXPECT_EQ(out.Info.FourCC, MFX_FOURCC_NV12);
    }
    mfxPluginParam param{};
    ASSERT_EQ(plugin.GetPluginParam(&param), MFX_ERR_NONE);
    EXPECT_EQ(param.MaxThreadNum, 1);
    EXPECT_EQ(param.ThreadPolicy, MFX_THREADPOLICY_SERIAL);
    EXPECT_EQ(plugin.Execute(nullptr, 0, 0), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.Close(), MFX_ERR_NONE);
    // The same null task gave MFX_ERR_NULL_PTR before Close, so the initialised state is checked
    // ahead of the argument.
    EXPECT_EQ(plugin.Execute(nullptr, 0, 0), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(plugin.CheckVideoParam(&par), MFX_ERR_NONE);

    preprocess::MFXPluginBase* made = CreateCSCPlugin();
    ASSERT_NE(made, nullptr);
    // The factory hands over ownership, which ends through Release and not through delete.
    made->Release();
}
