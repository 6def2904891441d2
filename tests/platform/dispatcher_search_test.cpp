// Where the dispatcher looks for the runtime. This program lies in a folder without it, and runs in the
// folder that has it.

#include <windows.h>

#include <mfxvideo.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/host.h"

namespace {

#ifdef _WIN64
constexpr wchar_t RUNTIME[] = L"libmfxsw64.dll";
#else
constexpr wchar_t RUNTIME[] = L"libmfxsw32.dll";
#endif

TEST(DispatcherSearchTest, NeverLoadsTheRuntimeFromTheCurrentDirectory)
{
    ASSERT_TRUE(std::filesystem::exists(RUNTIME)) << "the test runs where the runtime is";
    mfxSession session = nullptr;
    EXPECT_EQ(MFXInit(MFX_IMPL_SOFTWARE, nullptr, &session), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(session, nullptr);
}

TEST(DispatcherSearchTest, FindsTheRuntimeBesideALoadedDecoder)
{
    // Any module serves as the decoder; only its name and folder count.
    const ScratchFolder folder;
    std::filesystem::copy_file(RUNTIME, folder.Path("x").replace_filename(RUNTIME));
    std::filesystem::copy_file(RUNTIME, folder.Path("KDecH265.dll"));
    HMODULE decoder = LoadLibraryW(folder.Path("KDecH265.dll").c_str());
    ASSERT_NE(decoder, nullptr);
    mfxSession session = nullptr;
    mfxVersion version = {{1, 1}};
    EXPECT_EQ(MFXInit(MFX_IMPL_AUTO_ANY, &version, &session), MFX_ERR_NONE);
    mfxIMPL impl = 0;
    EXPECT_EQ(MFXQueryIMPL(session, &impl), MFX_ERR_NONE);
    EXPECT_EQ(impl, MFX_IMPL_SOFTWARE);
    EXPECT_EQ(MFXClose(session), MFX_ERR_NONE);
    FreeLibrary(decoder);
    // Without the decoder, there is nowhere to look.
    EXPECT_EQ(MFXInit(MFX_IMPL_AUTO_ANY, &version, &session), MFX_ERR_UNSUPPORTED);
}

}  // namespace
