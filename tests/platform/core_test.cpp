// What a plug-in can do with the session's core interface: reference counts, frames from the session's own
// memory or from the application's allocator, copies, and the refusals of a software session.

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/general_test_plugin.h"
#include "tests/platform/sdk_session.h"
#include "tests/platform/test_frames.h"

namespace {

class CoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin), MFX_ERR_NONE);
        core = plugin.Core();
    }

    static mfxFrameAllocRequest Request(mfxU16 type)
    {
        mfxFrameAllocRequest request{};
        request.Info.FourCC = MFX_FOURCC_NV12;
        request.Info.Width = 64;
        request.Info.Height = 48;
        request.Type = type;
        request.NumFrameMin = 1;
        request.NumFrameSuggested = 3;
        return request;
    }

    GeneralTestPlugin plugin;
    SdkSession session;
    mfxCoreInterface core{};
};

TEST_F(CoreTest, CountsTheUsersOfASurface)
{
    mfxFrameSurface1 surface{};
    ASSERT_EQ(core.IncreaseReference(core.pthis, &surface.Data), MFX_ERR_NONE);
    ASSERT_EQ(core.IncreaseReference(core.pthis, &surface.Data), MFX_ERR_NONE);
    EXPECT_EQ(surface.Data.Locked, 2);
    EXPECT_EQ(core.DecreaseReference(core.pthis, &surface.Data), MFX_ERR_NONE);
    EXPECT_EQ(core.DecreaseReference(core.pthis, &surface.Data), MFX_ERR_NONE);
    EXPECT_EQ(surface.Data.Locked, 0);
    EXPECT_EQ(core.DecreaseReference(core.pthis, &surface.Data), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(surface.Data.Locked, 0);
    EXPECT_EQ(core.IncreaseReference(core.pthis, nullptr), MFX_ERR_NULL_PTR);
}

TEST_F(CoreTest, AnswersAsASoftwareSession)
{
    mfxCoreParam par{};
    ASSERT_EQ(core.GetCoreParam(core.pthis, &par), MFX_ERR_NONE);
    EXPECT_EQ(par.Impl, MFX_IMPL_SOFTWARE);
    EXPECT_EQ(par.Version.Major, 1);
    EXPECT_GT(par.NumWorkingThread, 0u);

    mfxFrameSurface1 surface{};
    mfxFrameSurface1* real = nullptr;
    EXPECT_EQ(core.GetRealSurface(core.pthis, &surface, &real), MFX_ERR_NONE);
    EXPECT_EQ(real, &surface);
    EXPECT_EQ(core.GetOpaqueSurface(core.pthis, &surface, &real), MFX_ERR_NONE);
    EXPECT_EQ(real, &surface);
    EXPECT_EQ(core.GetRealSurface(core.pthis, &surface, nullptr), MFX_ERR_NULL_PTR);
    mfxHDL device = &surface;
    EXPECT_EQ(core.CreateAccelerationDevice(core.pthis, MFX_HANDLE_D3D9_DEVICE_MANAGER, &device),
              MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(device, nullptr);
    mfxFrameSurface1* surfaces[] = {&surface};
    EXPECT_EQ(core.MapOpaqueSurface(core.pthis, 1, MFX_MEMTYPE_OPAQUE_FRAME, surfaces), MFX_ERR_UNSUPPORTED);

    // Handles are those that the application gave the session.
    int manager = 0;
    mfxHDL handle = nullptr;
    EXPECT_EQ(core.GetHandle(core.pthis, MFX_HANDLE_D3D9_DEVICE_MANAGER, &handle), MFX_ERR_NOT_FOUND);
    ASSERT_EQ(MFXVideoCORE_SetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, &manager), MFX_ERR_NONE);
    EXPECT_EQ(core.GetHandle(core.pthis, MFX_HANDLE_D3D9_DEVICE_MANAGER, &handle), MFX_ERR_NONE);
    EXPECT_EQ(handle, &manager);
}

TEST_F(CoreTest, GivesFramesOfItsOwnWithoutAnAllocator)
{
    mfxFrameAllocator& allocator = core.FrameAllocator;
    ASSERT_NE(allocator.pthis, nullptr);
    mfxFrameAllocRequest request =
        Request(MFX_MEMTYPE_INTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_ENCODE);
    mfxFrameAllocResponse response{};
    ASSERT_EQ(allocator.Alloc(allocator.pthis, &request, &response), MFX_ERR_NONE);
    ASSERT_EQ(response.NumFrameActual, 3);

    mfxFrameSurface1 a{}, b{};
    a.Info = b.Info = request.Info;
    a.Data.MemId = response.mids[0];
    b.Data.MemId = response.mids[1];
    ASSERT_EQ(allocator.Lock(allocator.pthis, a.Data.MemId, &a.Data), MFX_ERR_NONE);
    ASSERT_NE(a.Data.Y, nullptr);
    ASSERT_NE(a.Data.UV, nullptr);
    ASSERT_GE(a.Data.Pitch, 64);
    for (int row = 0; row < 48; ++row)
        std::memset(a.Data.Y + row * a.Data.Pitch, row, 64);
    for (int row = 0; row < 24; ++row)
        std::memset(a.Data.UV + row * a.Data.Pitch, 100 + row, 64);
    // The copy maps the unmapped frame itself.
    ASSERT_EQ(core.CopyFrame(core.pthis, &b, &a), MFX_ERR_NONE);
    ASSERT_EQ(allocator.Lock(allocator.pthis, b.Data.MemId, &b.Data), MFX_ERR_NONE);
    EXPECT_EQ(b.Data.Y[47 * b.Data.Pitch + 63], 47);
    EXPECT_EQ(b.Data.UV[23 * b.Data.Pitch], 123);
    EXPECT_EQ(allocator.Unlock(allocator.pthis, a.Data.MemId, &a.Data), MFX_ERR_NONE);
    EXPECT_EQ(a.Data.Y, nullptr);

    mfxHDL handle = nullptr;
    EXPECT_EQ(allocator.GetHDL(allocator.pthis, a.Data.MemId, &handle), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
    int foreign = 0;
    EXPECT_EQ(allocator.Lock(allocator.pthis, &foreign, &a.Data), MFX_ERR_INVALID_HANDLE);

    // Neither video memory nor formats that it does not know.
    request.Type = MFX_MEMTYPE_INTERNAL_FRAME | MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET;
    EXPECT_EQ(allocator.Alloc(allocator.pthis, &request, &response), MFX_ERR_UNSUPPORTED);
    request = Request(MFX_MEMTYPE_INTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY);
    request.Info.FourCC = MFX_FOURCC_UYVY;
    EXPECT_EQ(allocator.Alloc(allocator.pthis, &request, &response), MFX_ERR_UNSUPPORTED);
}

TEST_F(CoreTest, GoesToTheApplicationsAllocatorForItsFrames)
{
    TestAllocator external;
    ASSERT_EQ(MFXVideoCORE_SetFrameAllocator(session, external), MFX_ERR_NONE);
    mfxFrameAllocator& allocator = core.FrameAllocator;
    mfxFrameAllocRequest request =
        Request(MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY | MFX_MEMTYPE_FROM_ENCODE);
    mfxFrameAllocResponse response{};
    ASSERT_EQ(allocator.Alloc(allocator.pthis, &request, &response), MFX_ERR_NONE);
    EXPECT_EQ(external.allocs, 1);
    mfxFrameData data{};
    ASSERT_EQ(allocator.Lock(allocator.pthis, response.mids[0], &data), MFX_ERR_NONE);
    EXPECT_EQ(data.Pitch, 64 + TestAllocator::PITCH_PADDING);
    EXPECT_EQ(allocator.Unlock(allocator.pthis, response.mids[0], &data), MFX_ERR_NONE);
    mfxHDL handle = nullptr;
    EXPECT_EQ(allocator.GetHDL(allocator.pthis, response.mids[0], &handle), MFX_ERR_NONE);
    EXPECT_EQ(handle, response.mids[0]);
    EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
    EXPECT_EQ(external.locks, 1);
    EXPECT_EQ(external.unlocks, 1);
    EXPECT_EQ(external.frees, 1);

    // Frames that only the plug-in sees still come from the session.
    request.Type = MFX_MEMTYPE_INTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY;
    ASSERT_EQ(allocator.Alloc(allocator.pthis, &request, &response), MFX_ERR_NONE);
    EXPECT_EQ(external.allocs, 1);
    EXPECT_EQ(allocator.Free(allocator.pthis, &response), MFX_ERR_NONE);
    EXPECT_EQ(external.frees, 1);
}

TEST_F(CoreTest, TakesOnlyACompleteAllocatorAndOnlyBeforeUse)
{
    TestAllocator external;
    mfxFrameAllocator incomplete = *static_cast<mfxFrameAllocator*>(external);
    incomplete.Lock = nullptr;
    EXPECT_EQ(MFXVideoCORE_SetFrameAllocator(session, &incomplete), MFX_ERR_NULL_PTR);

    mfxVideoParam par{};
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    for (mfxFrameInfo* info : {&par.vpp.In, &par.vpp.Out}) {
        info->FourCC = MFX_FOURCC_NV12;
        info->Width = info->CropW = 64;
        info->Height = info->CropH = 48;
        info->FrameRateExtN = 30;
        info->FrameRateExtD = 1;
        info->PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    }
    ASSERT_EQ(MFXVideoVPP_Init(session, &par), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SetFrameAllocator(session, external), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(MFXVideoVPP_Close(session), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SetFrameAllocator(session, external), MFX_ERR_NONE);
}

}  // namespace
