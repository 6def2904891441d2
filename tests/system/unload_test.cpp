// A host that frees the library whenever it has no object left, as COM does once DllCanUnloadNow allows it,
// and loads it again for the next transform. A program of its own: here no other test loads the library.
#include "tests/support/process_figures.h"
#include "tests/system/encoder_host.h"

namespace {

const InputFormat FORMAT{"NV12_128x96", Layout::NV12, 128, 96};

class UnloadTest : public EncoderTest {};

TEST_F(UnloadTest, LoadingTheLibraryAgainLeavesNothingBehind)
{
    constexpr int WARM_UP = 3, CYCLES = 12;
    // What x265 loses of the header extraction's encoder in each transform (see EnduranceTest), and a
    // little for the heaps' bookkeeping: far below the C++ runtime's reserve for exceptions (73 KB) per load.
    constexpr uint64_t SLACK = (128 << 10) + CYCLES * (8 << 10);
    // Wine's own handles come and go; the runtimes would keep four per load.
    constexpr DWORD HANDLE_SLACK = 8;
    const std::wstring path = LibraryPath();
    ASSERT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    ProcessFigures warm;
    for (int cycle = 0; cycle < WARM_UP + CYCLES; ++cycle) {
        if (cycle == WARM_UP) {
            warm = MeasureProcess();
        }
        HMODULE module = LoadLibraryW(path.c_str());
        ASSERT_NE(module, nullptr);
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
        const auto get = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        const auto canUnload = reinterpret_cast<CanUnloadNow>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        ASSERT_TRUE(get && canUnload);
        {
            ComPtr<IClassFactory> factory;
            ASSERT_EQ(get(CLSID_Encoder, IID_PPV_ARGS(&factory)), S_OK);
            ComPtr<IMFTransform> transform;
            ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(&transform)), S_OK);
            ASSERT_TRUE(Negotiate(transform.Get(), FORMAT, 0)) << "cycle " << cycle;
        }
        ASSERT_EQ(canUnload(), S_OK) << "cycle " << cycle;
        FreeLibrary(module);
    }
    // What the statically linked runtimes keep would be lost with every load
    // (platform/mfx/module_lifetime.h).
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr) << "the library was unloaded";
    const ProcessFigures end = MeasureProcess();
    std::printf("%d loads: after %d, %s; at the end, %s\n", WARM_UP + CYCLES, WARM_UP, ToString(warm).c_str(),
                ToString(end).c_str());
    EXPECT_LE(end.heapBytes, warm.heapBytes + SLACK) << ToString(warm) << " -> " << ToString(end);
    EXPECT_LE(end.handles, warm.handles + HANDLE_SLACK) << ToString(warm) << " -> " << ToString(end);
    EXPECT_LE(end.threads, warm.threads) << ToString(warm) << " -> " << ToString(end);
}

}  // namespace
