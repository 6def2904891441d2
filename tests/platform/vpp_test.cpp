// Pre-processing in system memory: each input format to NV12, checked against BT.601 computed here;
// frame-rate change by dropping and repeating; surface counts and dependencies; and what the stage refuses.

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/platform/general_test_plugin.h"
#include "tests/platform/sdk_session.h"
#include "tests/platform/test_frames.h"
#include "tests/support/video.h"

namespace {

// Starts from settings that the stage accepts, so that a test can change one field at a time. Both
// sides are first made alike; only then does the input get its own format.
mfxVideoParam VppParam(mfxU32 fourCC, int width, int height)
{
    mfxVideoParam par{};
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    par.AsyncDepth = 2;
    for (mfxFrameInfo* info : {&par.vpp.In, &par.vpp.Out}) {
        info->FourCC = MFX_FOURCC_NV12;
        info->ChromaFormat = MFX_CHROMAFORMAT_YUV420;
        // Rounds up to a multiple of 16, while the crop keeps the true size: 38 x 21 gives a frame
        // of 48 x 32.
        info->Width = static_cast<mfxU16>((width + 15) & ~15);
        info->Height = static_cast<mfxU16>((height + 15) & ~15);
        info->CropW = static_cast<mfxU16>(width);
        info->CropH = static_cast<mfxU16>(height);
        info->FrameRateExtN = 30;
        info->FrameRateExtD = 1;
        info->PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    }
    // ChromaFormat stays at YUV420 even when the input is YUY2 or RGB4, and the stage is expected
    // to accept that.
    par.vpp.In.FourCC = fourCC;
    return par;
}

// Doubles, so that averaging a block is not rounded to whole values before the conversion.
struct Rgb {
    double r, g, b;
};

// BT.601 from full-range RGB to studio-range YCbCr.
double Luma(Rgb p)
{
    // White gives 16 + 219 = 235 and black 16, the ends of the studio range.
    return 16 + (65.481 * p.r + 128.553 * p.g + 24.966 * p.b) / 255;
}

double Cb(Rgb p)
{
    // The weights add up to 0, so any grey gives 128; pure blue gives 240.
    return 128 + (-37.797 * p.r - 74.203 * p.g + 112 * p.b) / 255;
}

double Cr(Rgb p)
{
    return 128 + (112 * p.r - 93.786 * p.g - 18.214 * p.b) / 255;
}

// The NV12 that a picture packed as RGB32 should become: chroma from the mean of each 2 x 2 block, an odd
// edge counting its last row or column twice.
Picture ExpectedFromRgb(const Bytes& rgb, int width, int height)
{
    Picture expected{width, height, Bytes(width * height), {}, {}};
    expected.u.resize(expected.ChromaWidth() * expected.ChromaHeight());
    expected.v.resize(expected.u.size());
    auto pixel = [&](int x, int y) {
        // RGB32 lies in memory as B, G, R and a fourth byte, with no padding between rows, so red
        // is at offset 2.
        const uint8_t* p = &rgb[4 * (y * width + x)];
        return Rgb{double(p[2]), double(p[1]), double(p[0])};
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            expected.y[y * width + x] = static_cast<uint8_t>(std::lround(Luma(pixel(x, y))));
    for (int cy = 0; cy < expected.ChromaHeight(); ++cy) {
        for (int cx = 0; cx < expected.ChromaWidth(); ++cx) {
            Rgb mean{0, 0, 0};
            // Four samples are taken for each block, whatever the size. At a width of 37 the last
            // column pair is 36 and min(37, 36) = 36, so that column counts twice and the division
            // by 4 stays right.
            for (int y : {2 * cy, std::min(2 * cy + 1, height - 1)}) {
                for (int x : {2 * cx, std::min(2 * cx + 1, width - 1)}) {
                    const Rgb p = pixel(x, y);
                    mean = {mean.r + p.r / 4, mean.g + p.g / 4, mean.b + p.b / 4};
                }
            }
            // Rounding happens once, after the mean; converting the four pixels and averaging the
            // rounded results could differ by one.
            expected.u[cy * expected.ChromaWidth() + cx] = static_cast<uint8_t>(std::lround(Cb(mean)));
            expected.v[cy * expected.ChromaWidth() + cx] = static_cast<uint8_t>(std::lround(Cr(mean)));
        }
    }
    return expected;
}

// The picture in an NV12 surface, and whether the padding right of it is untouched.
Picture ReadNv12(const mfxFrameSurface1& surface, bool& paddingKept)
{
    // Rows start at the surface's data pointers: CropX and CropY are not applied, so this suits
    // outputs whose crop begins at 0.
    const int width = surface.Info.CropW, height = surface.Info.CropH, pitch = surface.Data.Pitch;
    Picture picture{width, height, {}, {}, {}};
    paddingKept = true;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = surface.Data.Y + y * pitch;
        picture.y.insert(picture.y.end(), row, row + width);
        // The caller must have filled the buffer with 0xEE beforehand, or kept padding would look
        // overwritten. The &= keeps one bad row from being forgotten.
        paddingKept &= std::all_of(row + width, row + pitch, [](uint8_t b) { return b == 0xEE; });
    }
    for (int y = 0; y < picture.ChromaHeight(); ++y) {
        const uint8_t* row = surface.Data.UV + y * pitch;
        for (int x = 0; x < picture.ChromaWidth(); ++x) {
            picture.u.push_back(row[2 * x]);
            picture.v.push_back(row[2 * x + 1]);
        }
        // Chroma takes 2 * ChromaWidth() bytes of a row, so with an odd width of 37 its padding
        // begins at byte 38, one later than that of luma.
        paddingKept &=
            std::all_of(row + 2 * picture.ChromaWidth(), row + pitch, [](uint8_t b) { return b == 0xEE; });
    }
    return picture;
}

int LargestDifference(const Bytes& a, const Bytes& b)
{
    // 999 is beyond the 255 that two bytes can differ by, so planes of unequal size fail under
    // each tolerance used here, while the loop stays inside the shorter one.
    int largest = a.size() == b.size() ? 0 : 999;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// Runs one frame through a stage made for it.
mfxStatus RunOne(mfxSession session, mfxFrameSurface1& in, mfxFrameSurface1& out)
{
    // VppParam rounds the frame size up to 16, but these surfaces may lie over smaller buffers.
    // The sizes are therefore taken from the surfaces, or a 38 x 21 picture would be announced as
    // 48 x 32.
    mfxVideoParam par = VppParam(in.Info.FourCC, in.Info.CropW, in.Info.CropH);
    par.vpp.In.Width = in.Info.Width;
    par.vpp.In.Height = in.Info.Height;
    par.vpp.Out.Width = out.Info.Width;
    par.vpp.Out.Height = out.Info.Height;
    EXPECT_EQ(MFXVideoVPP_Init(session, &par), MFX_ERR_NONE);
    mfxSyncPoint point = nullptr;
    mfxStatus status = MFXVideoVPP_RunFrameVPPAsync(session, &in, &out, nullptr, &point);
    // A refused submission has no sync point to wait for, and its status is returned as it is.
    if (status == MFX_ERR_NONE)
        status = MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE);
    // Closes on failure as well, since a second Init on the session without a Close is refused.
    EXPECT_EQ(MFXVideoVPP_Close(session), MFX_ERR_NONE);
    return status;
}

// layout tells Pack how to arrange the bytes and fourCC tells the stage how to read them, so the
// two must name the same format. bytesPerPixel is that of the first plane and gives the input
// pitch.
struct ConversionCase {
    Layout layout;
    mfxU32 fourCC;
    int bytesPerPixel;
    int width, height;
};

TEST(VppTest, ConvertsEachInputFormatToNv12)
{
    // Each format appears once with both sides a multiple of 16 and once with sides that are not,
    // to reach the edges of rows and chroma blocks.
    const ConversionCase cases[] = {
        {Layout::NV12, MFX_FOURCC_NV12, 1, 64, 48},  {Layout::NV12, MFX_FOURCC_NV12, 1, 38, 21},
        {Layout::YV12, MFX_FOURCC_YV12, 1, 64, 48},  {Layout::YV12, MFX_FOURCC_YV12, 1, 38, 22},
        {Layout::YUY2, MFX_FOURCC_YUY2, 2, 64, 48},  {Layout::YUY2, MFX_FOURCC_YUY2, 2, 38, 21},
        {Layout::RGB32, MFX_FOURCC_RGB4, 4, 64, 48}, {Layout::RGB32, MFX_FOURCC_RGB4, 4, 37, 21},
    };
    SdkSession session;
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "FourCC " << std::string(reinterpret_cast<const char*>(&c.fourCC), 4) << ", "
                     << c.width << " x " << c.height);
        const Picture picture = MovingPicture(c.width, c.height, 5);
        Bytes input = Pack(picture, c.layout);
        mfxFrameSurface1 in = SurfaceOver(input, c.fourCC, c.width, c.height, c.width * c.bytesPerPixel);
        // The input has no padding, but the output has 18 spare bytes a row, so a stage that took
        // the width for the pitch, or wrote past a row, would be caught. At 38 x 21 the buffer has
        // 56 * (21 + 11) = 1792 bytes.
        const int pitch = c.width + 18;
        Bytes output(pitch * (c.height + (c.height + 1) / 2), 0xEE);
        mfxFrameSurface1 out = SurfaceOver(output, MFX_FOURCC_NV12, c.width, c.height, pitch);
        ASSERT_EQ(RunOne(session, in, out), MFX_ERR_NONE);

        bool paddingKept = false;
        const Picture actual = ReadNv12(out, paddingKept);
        EXPECT_TRUE(paddingKept);
        const Picture expected =
            c.layout == Layout::RGB32 ? ExpectedFromRgb(input, c.width, c.height) : picture;
        // RGB passes through arithmetic whose rounding may be one off; the YUV formats must give
        // back exactly the samples they were packed from.
        const int tolerance = c.layout == Layout::RGB32 ? 1 : 0;
        EXPECT_LE(LargestDifference(actual.y, expected.y), tolerance);
        EXPECT_LE(LargestDifference(actual.u, expected.u), tolerance);
        EXPECT_LE(LargestDifference(actual.v, expected.v), tolerance);
    }
}

TEST(VppTest, TakesAPictureThatStartsAtAnOddColumn)
{
    // The crop starts one pixel into the frame: luma from that pixel on, chroma from the pair that holds it.
    const ConversionCase cases[] = {{Layout::NV12, MFX_FOURCC_NV12, 1, 38, 20},
                                    {Layout::YV12, MFX_FOURCC_YV12, 1, 38, 20},
                                    {Layout::YUY2, MFX_FOURCC_YUY2, 2, 38, 20}};
    SdkSession session;
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "FourCC " << std::string(reinterpret_cast<const char*>(&c.fourCC), 4));
        const int frameWidth = c.width + 2;
        const Picture frame = MovingPicture(frameWidth, c.height, 3);
        Bytes input = Pack(frame, c.layout);
        mfxFrameSurface1 in =
            SurfaceOver(input, c.fourCC, frameWidth, c.height, frameWidth * c.bytesPerPixel);
        // Only the surface carries the offset: RunOne passes on the crop's size but not its
        // position, so the stage has to take CropX from the surface it is given.
        in.Info.CropX = 1;
        in.Info.CropW = static_cast<mfxU16>(c.width);
        Bytes output(c.width * (c.height + c.height / 2), 0xEE);
        mfxFrameSurface1 out = SurfaceOver(output, MFX_FOURCC_NV12, c.width, c.height, c.width);
        ASSERT_EQ(RunOne(session, in, out), MFX_ERR_NONE);

        bool paddingKept = false;
        const Picture actual = ReadNv12(out, paddingKept);
        Picture expected{c.width, c.height, {}, {}, {}};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                expected.y.push_back(frame.y[y * frameWidth + 1 + x]);
        for (int y = 0; y < expected.ChromaHeight(); ++y) {
            for (int x = 0; x < expected.ChromaWidth(); ++x) {
                // Luma is shifted by one, chroma is not: pixel 1 belongs to the pair of columns 0
                // and 1, whose chroma is column 0. Of the frame's 20 chroma columns the first 19
                // are used.
                expected.u.push_back(frame.u[y * frame.ChromaWidth() + x]);
                expected.v.push_back(frame.v[y * frame.ChromaWidth() + x]);
            }
        }
        EXPECT_EQ(LargestDifference(actual.y, expected.y), 0);
        EXPECT_EQ(LargestDifference(actual.u, expected.u), 0);
        EXPECT_EQ(LargestDifference(actual.v, expected.v), 0);
    }
}

TEST(VppTest, ReadsAndWritesFramesOfTheApplicationsAllocator)
{
    SdkSession session;
    TestAllocator allocator;
    ASSERT_EQ(MFXVideoCORE_SetFrameAllocator(session, allocator), MFX_ERR_NONE);
    const int width = 48, height = 32;
    mfxVideoParam par = VppParam(MFX_FOURCC_RGB4, width, height);
    mfxFrameAllocRequest requests[2] = {};
    ASSERT_EQ(MFXVideoVPP_QueryIOSurf(session, &par, requests), MFX_ERR_NONE);
    EXPECT_EQ(requests[0].Info.FourCC, MFX_FOURCC_RGB4);
    EXPECT_EQ(requests[1].Info.FourCC, MFX_FOURCC_NV12);
    EXPECT_TRUE(requests[0].Type & MFX_MEMTYPE_FROM_VPPIN);
    EXPECT_TRUE(requests[1].Type & MFX_MEMTYPE_FROM_VPPOUT);
    EXPECT_GE(requests[0].NumFrameSuggested, requests[0].NumFrameMin);
    EXPECT_GE(requests[1].NumFrameMin, 1);
    mfxFrameAllocResponse inFrames{}, outFrames{};
    mfxFrameAllocator* frames = allocator;
    ASSERT_EQ(frames->Alloc(frames->pthis, &requests[0], &inFrames), MFX_ERR_NONE);
    ASSERT_EQ(frames->Alloc(frames->pthis, &requests[1], &outFrames), MFX_ERR_NONE);

    // The input's picture, written through the allocator with its own pitch.
    const Bytes rgb = Pack(MovingPicture(width, height, 2), Layout::RGB32);
    mfxFrameSurface1 in{}, out{};
    in.Info = par.vpp.In;
    out.Info = par.vpp.Out;
    // The surfaces have a memory id and no pointers, so the stage must lock them to reach the
    // pixels.
    in.Data.MemId = inFrames.mids[0];
    out.Data.MemId = outFrames.mids[0];
    mfxFrameData data{};
    ASSERT_EQ(frames->Lock(frames->pthis, in.Data.MemId, &data), MFX_ERR_NONE);
    // Copied row by row, as the allocator's pitch is 48 * 4 + 48 = 240 bytes and a packed row has
    // 192.
    for (int y = 0; y < height; ++y)
        std::memcpy(data.B + y * data.Pitch, &rgb[4 * width * y], 4 * width);
    frames->Unlock(frames->pthis, in.Data.MemId, &data);
    // The test's own Lock and Unlock above were counted too, so the checks below need the
    // difference.
    const int locksBefore = allocator.locks, unlocksBefore = allocator.unlocks;

    ASSERT_EQ(MFXVideoVPP_Init(session, &par), MFX_ERR_NONE);
    mfxSyncPoint point = nullptr;
    ASSERT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &in, &out, nullptr, &point), MFX_ERR_NONE);
    ASSERT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_NONE);
    // One lock for the input and one for the output.
    EXPECT_EQ(allocator.locks - locksBefore, 2);
    EXPECT_EQ(allocator.unlocks - unlocksBefore, 2);
    // The caller's records stay as they were.
    EXPECT_EQ(in.Data.B, nullptr);
    EXPECT_EQ(out.Data.Y, nullptr);

    ASSERT_EQ(frames->Lock(frames->pthis, out.Data.MemId, &out.Data), MFX_ERR_NONE);
    const Picture expected = ExpectedFromRgb(rgb, width, height);
    for (int y = 0; y < height; ++y)
        EXPECT_LE(
            LargestDifference(Bytes(out.Data.Y + y * out.Data.Pitch, out.Data.Y + y * out.Data.Pitch + width),
                              Bytes(&expected.y[y * width], &expected.y[y * width] + width)),
            1);
    frames->Unlock(frames->pthis, out.Data.MemId, &out.Data);
    EXPECT_EQ(MFXVideoVPP_Close(session), MFX_ERR_NONE);
    // The frames may go only after the stage that used them is closed.
    frames->Free(frames->pthis, &inFrames);
    frames->Free(frames->pthis, &outFrames);
}

struct RateCase {
    mfxU32 inN, inD, outN, outD;
};

TEST(VppTest, ChangesTheFrameRateByDroppingAndRepeating)
{
    // 60000/2002 is the rate 30000/1001 in other numbers, so it must behave like the first case,
    // with one output for each input.
    const RateCase cases[] = {{30, 1, 30, 1}, {30000, 1001, 60000, 2002},
                              {30, 1, 15, 1}, {30, 1, 60, 1},
                              {24, 1, 60, 1}, {25, 1, 30, 1},
                              {60, 1, 25, 1}, {30000, 1001, 24000, 1001}};
    SdkSession session;
    Bytes input(16 * 24, 0x80), output(16 * 24);
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inN << "/" << c.inD << " to " << c.outN << "/" << c.outD);
        mfxVideoParam par = VppParam(MFX_FOURCC_NV12, 16, 16);
        par.vpp.In.FrameRateExtN = c.inN;
        par.vpp.In.FrameRateExtD = c.inD;
        par.vpp.Out.FrameRateExtN = c.outN;
        par.vpp.Out.FrameRateExtD = c.outD;
        ASSERT_EQ(MFXVideoVPP_Init(session, &par), MFX_ERR_NONE);
        mfxFrameSurface1 in = SurfaceOver(input, MFX_FOURCC_NV12, 16, 16, 16);
        mfxFrameSurface1 out = SurfaceOver(output, MFX_FOURCC_NV12, 16, 16, 16);
        // Input n covers [n, n + 1) input frame times; the outputs that begin in it are its.
        const double ratio = double(c.outN) * c.inD / (double(c.outD) * c.inN);
        // Output k begins at k / ratio input times, so ceil(n * ratio) outputs begin before input
        // n. From 24 to 60 the ratio is 2.5: the counts 0, 3, 5 mean three outputs for input 0 and
        // two for input 1. Taking off 1e-9 keeps a product just above a whole number from being
        // rounded up to the next.
        auto outputsBefore = [&](int n) { return static_cast<int>(std::ceil(n * ratio - 1e-9)); };
        for (int n = 0; n < 12; ++n) {
            in.Data.TimeStamp = 90000ull * n * c.inD / c.inN;
            const int expected = outputsBefore(n + 1) - outputsBefore(n);
            int made = 0;
            // MORE_SURFACE means that an output was made and the same input has more to give, NONE
            // that this output was its last, and MORE_DATA that the input gives nothing. Three
            // outputs thus come as MORE_SURFACE, MORE_SURFACE, NONE.
            for (;;) {
                mfxSyncPoint point = nullptr;
                const mfxStatus status = MFXVideoVPP_RunFrameVPPAsync(session, &in, &out, nullptr, &point);
                if (status == MFX_ERR_MORE_DATA) {
                    EXPECT_EQ(point, nullptr);
                    break;
                }
                ASSERT_TRUE(status == MFX_ERR_NONE || status == MFX_ERR_MORE_SURFACE) << status;
                // The next turn writes to the same output surface, so this task has to end first.
                ASSERT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_NONE);
                // Times count from the input, not along the output's own grid. From 24 to 60,
                // input 1 has time 3750 and its first output gets 3750 as well, although the
                // fourth output period starts at 4500.
                EXPECT_EQ(out.Data.TimeStamp, in.Data.TimeStamp + 90000ull * made * c.outD / c.outN);
                ++made;
                if (status == MFX_ERR_NONE)
                    break;
            }
            EXPECT_EQ(made, expected) << "input " << n;
        }
        EXPECT_EQ(MFXVideoVPP_Close(session), MFX_ERR_NONE);
    }
}

TEST(VppTest, HoldsItsSurfacesUntilTheTaskEndsAndWaitsForTheirWriters)
{
    GeneralTestPlugin plugin(MFX_THREADPOLICY_PARALLEL);
    SdkSession session;
    ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
    Bytes input(64 * 72, 0x80), output(64 * 72), other(64 * 72);
    mfxFrameSurface1 in = SurfaceOver(input, MFX_FOURCC_NV12, 64, 48, 64);
    mfxFrameSurface1 out = SurfaceOver(output, MFX_FOURCC_NV12, 64, 48, 64);
    mfxFrameSurface1 spare = SurfaceOver(other, MFX_FOURCC_NV12, 64, 48, 64);
    mfxVideoParam par = VppParam(MFX_FOURCC_NV12, 64, 48);
    // Allows a single unfinished task, so a second submission is refused until the first has
    // ended.
    par.AsyncDepth = 1;
    ASSERT_EQ(MFXVideoVPP_Init(session, &par), MFX_ERR_NONE);

    // A task of the plug-in still makes the input.
    std::atomic<bool> gate{false};
    plugin.SetNext({.gate = &gate});
    // The handle is the address of the surface record, and this same address links the stage's
    // task to the plug-in's.
    mfxHDL made[] = {&in};
    mfxSyncPoint writer = nullptr, point = nullptr, second = nullptr;
    ASSERT_EQ(MFXVideoUSER_ProcessFrameAsync(session, nullptr, 0, made, 1, &writer), MFX_ERR_NONE);
    ASSERT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &in, &out, nullptr, &point), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, point, 20), MFX_WRN_IN_EXECUTION);
    // Both surfaces count as in use even while the task is still waiting for its input to be made.
    EXPECT_EQ(in.Data.Locked, 1);
    EXPECT_EQ(out.Data.Locked, 1);
    // One task at a time, as asked.
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &spare, &out, nullptr, &second), MFX_WRN_DEVICE_BUSY);
    EXPECT_EQ(second, nullptr);
    gate = true;
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, writer, MFX_INFINITE), MFX_ERR_NONE);
    EXPECT_EQ(in.Data.Locked, 0);
    EXPECT_EQ(out.Data.Locked, 0);
    mfxVPPStat stat{};
    EXPECT_EQ(MFXVideoVPP_GetVPPStat(session, &stat), MFX_ERR_NONE);
    // The refused submission is not counted.
    EXPECT_EQ(stat.NumFrame, 1u);
}

TEST(VppTest, RefusesWhatItCannotDo)
{
    mfxExtVPPDenoise denoise{};
    denoise.Header = {MFX_EXTBUFF_VPP_DENOISE, sizeof(denoise)};
    mfxExtBuffer* denoiseList[] = {&denoise.Header};
    mfxU32 algorithms[] = {MFX_EXTBUFF_VPP_DENOISE, MFX_EXTBUFF_VPP_SCENE_ANALYSIS};
    mfxExtVPPDoNotUse doNotUse{};
    doNotUse.Header = {MFX_EXTBUFF_VPP_DONOTUSE, sizeof(doNotUse)};
    doNotUse.NumAlg = 2;
    doNotUse.AlgList = algorithms;
    mfxExtBuffer* doNotUseList[] = {&doNotUse.Header};

    struct Case {
        const char* what;
        void (*change)(mfxVideoParam&);
        bool supported;
    };
    // The lambdas are stored as plain function pointers and so cannot capture; static pointers
    // give them access to the lists. They are assigned on each run because the lists are locals.
    static mfxExtBuffer** s_denoise;
    static mfxExtBuffer** s_doNotUse;
    s_denoise = denoiseList;
    s_doNotUse = doNotUseList;
    // Each case changes a valid configuration in one way, so the verdict belongs to that change.
    // For the crop case, CropX = 16 plus CropW = 64 gives 80, beyond the frame width of 64.
    const Case cases[] = {
        {"as it is", [](mfxVideoParam&) {}, true},
        {"told not to denoise", [](mfxVideoParam& p) { p.ExtParam = s_doNotUse, p.NumExtParam = 1; }, true},
        {"video memory",
         [](mfxVideoParam& p) {
             p.IOPattern = MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
         },
         false},
        {"opaque output",
         [](mfxVideoParam& p) {
             p.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_OPAQUE_MEMORY;
         },
         false},
        {"YUY2 output", [](mfxVideoParam& p) { p.vpp.Out.FourCC = MFX_FOURCC_YUY2; }, false},
        {"UYVY input", [](mfxVideoParam& p) { p.vpp.In.FourCC = MFX_FOURCC_UYVY; }, false},
        {"P010 input", [](mfxVideoParam& p) { p.vpp.In.FourCC = MFX_FOURCC_P010; }, false},
        {"resizing", [](mfxVideoParam& p) { p.vpp.Out.CropW = 32; }, false},
        {"crop outside the frame", [](mfxVideoParam& p) { p.vpp.In.CropX = 16; }, false},
        {"no size", [](mfxVideoParam& p) { p.vpp.In.CropH = 0; }, false},
        {"an unknown structure", [](mfxVideoParam& p) { p.vpp.In.PicStruct = MFX_PICSTRUCT_UNKNOWN; }, true},
        {"deinterlacing", [](mfxVideoParam& p) { p.vpp.In.PicStruct = MFX_PICSTRUCT_FIELD_TFF; }, false},
        {"one frame rate only", [](mfxVideoParam& p) { p.vpp.Out.FrameRateExtN = 0; }, false},
        {"denoising", [](mfxVideoParam& p) { p.ExtParam = s_denoise, p.NumExtParam = 1; }, false},
        {"a missing list", [](mfxVideoParam& p) { p.NumExtParam = 1; }, false},
        {"protected content", [](mfxVideoParam& p) { p.Protected = 1; }, false},
    };
    SdkSession session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mfxVideoParam par = VppParam(MFX_FOURCC_RGB4, 64, 48);
        c.change(par);
        mfxVideoParam out{};
        // Query answers unsupported where QueryIOSurf and Init answer invalid parameters for the
        // same settings.
        EXPECT_EQ(MFXVideoVPP_Query(session, &par, &out), c.supported ? MFX_ERR_NONE : MFX_ERR_UNSUPPORTED);
        mfxFrameAllocRequest requests[2] = {};
        EXPECT_EQ(MFXVideoVPP_QueryIOSurf(session, &par, requests),
                  c.supported ? MFX_ERR_NONE : MFX_ERR_INVALID_VIDEO_PARAM);
        EXPECT_EQ(MFXVideoVPP_Init(session, &par), c.supported ? MFX_ERR_NONE : MFX_ERR_INVALID_VIDEO_PARAM);
        // Only a successful Init is followed by Close; a refused one leaves the session free for
        // the next case.
        if (c.supported) {
            EXPECT_EQ(MFXVideoVPP_Close(session), MFX_ERR_NONE);
        }
    }

    // The fields that cannot be had come back cleared.
    mfxVideoParam par = VppParam(MFX_FOURCC_UYVY, 64, 48);
    par.vpp.Out.FourCC = MFX_FOURCC_YUY2;
    mfxVideoParam out{};
    EXPECT_EQ(MFXVideoVPP_Query(session, &par, &out), MFX_ERR_UNSUPPORTED);
    // Zero marks what Query could not accept, while a field that is fine, such as the crop width,
    // is copied.
    EXPECT_EQ(out.vpp.In.FourCC, 0u);
    EXPECT_EQ(out.vpp.Out.FourCC, 0u);
    EXPECT_EQ(out.vpp.In.CropW, 64);
    // Without parameters, Query tells what may be set.
    EXPECT_EQ(MFXVideoVPP_Query(session, nullptr, &out), MFX_ERR_NONE);
    EXPECT_NE(out.vpp.In.FourCC, 0u);
    EXPECT_NE(out.IOPattern, 0);
    EXPECT_EQ(MFXVideoVPP_Query(session, &par, nullptr), MFX_ERR_NULL_PTR);
}

TEST(VppTest, RefusesCallsOutOfOrderAndBadSurfaces)
{
    SdkSession session;
    Bytes input(64 * 72), output(64 * 72);
    mfxFrameSurface1 in = SurfaceOver(input, MFX_FOURCC_NV12, 64, 48, 64);
    mfxFrameSurface1 out = SurfaceOver(output, MFX_FOURCC_NV12, 64, 48, 64);
    mfxSyncPoint point = nullptr;
    mfxVideoParam par = VppParam(MFX_FOURCC_NV12, 64, 48);
    mfxVPPStat stat{};
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &in, &out, nullptr, &point), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoVPP_GetVideoParam(session, &par), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoVPP_GetVPPStat(session, &stat), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoVPP_Reset(session, &par), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(MFXVideoVPP_Close(session), MFX_ERR_NOT_INITIALIZED);
    // A refusal here must leave the stage uninitialized, or the Init that follows would be
    // refused.
    EXPECT_EQ(MFXVideoVPP_Init(session, nullptr), MFX_ERR_NULL_PTR);

    ASSERT_EQ(MFXVideoVPP_Init(session, &par), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoVPP_Init(session, &par), MFX_ERR_UNDEFINED_BEHAVIOR);
    mfxVideoParam actual{};
    EXPECT_EQ(MFXVideoVPP_GetVideoParam(session, &actual), MFX_ERR_NONE);
    EXPECT_EQ(actual.vpp.Out.CropW, 64);
    EXPECT_EQ(MFXVideoVPP_GetVideoParam(session, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &in, &out, nullptr, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &in, nullptr, nullptr, &point), MFX_ERR_NULL_PTR);
    // Nothing is held back, so a drain has nothing to give.
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, nullptr, &out, nullptr, &point), MFX_ERR_MORE_DATA);
    // A copy of the record with the same pixel pointers, so the changed field alone is what gets
    // it refused.
    mfxFrameSurface1 wrongFormat = in;
    wrongFormat.Info.FourCC = MFX_FOURCC_YV12;
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &wrongFormat, &out, nullptr, &point),
              MFX_ERR_INVALID_VIDEO_PARAM);
    mfxFrameSurface1 smaller = out;
    smaller.Info.CropW = 32;
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &in, &smaller, nullptr, &point),
              MFX_ERR_INVALID_VIDEO_PARAM);
    mfxFrameSurface1 noMemory = in;
    noMemory.Data.Y = noMemory.Data.UV = nullptr;
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &noMemory, &out, nullptr, &point), MFX_ERR_NULL_PTR);
    mfxFrameSurface1* chosen = nullptr;
    EXPECT_EQ(MFXVideoVPP_RunFrameVPPAsyncEx(session, &in, &out, &chosen, &point), MFX_ERR_UNSUPPORTED);
    // None of the refused calls may leave a surface locked.
    EXPECT_EQ(in.Data.Locked, 0);
    EXPECT_EQ(out.Data.Locked, 0);

    // A reset takes new parameters that the stage can do, and no others.
    par.vpp.In.FourCC = MFX_FOURCC_YV12;
    EXPECT_EQ(MFXVideoVPP_Reset(session, &par), MFX_ERR_NONE);
    // par still asks for YV12, which was just accepted, so the resize from 64 to 32 is the only
    // ground for refusal.
    par.vpp.Out.CropW = 32;
    EXPECT_EQ(MFXVideoVPP_Reset(session, &par), MFX_ERR_INVALID_VIDEO_PARAM);
    EXPECT_EQ(MFXVideoVPP_Close(session), MFX_ERR_NONE);
}

}  // namespace
