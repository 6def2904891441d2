// The library as a COM server: its class objects, unloading, and the refusals at creation.
#include <mferror.h>

#include <filesystem>

#include "tests/system/encoder_host.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

template <class Fn>
Fn Export(HMODULE module, const char* name)
{
    // The detour through void* keeps compilers from warning about a cast between unlike function
    // types. A missing export comes out as null, which the test asserts on before calling.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class ServerTest : public EncoderTest {};

// Follows DllCanUnloadNow through everything that may keep the library loaded: living objects and
// server locks hold it, class factories do not. Each S_FALSE is paired with the release that must
// bring S_OK back, so a leaked count shows at the next check.
TEST_F(ServerTest, ClassObjectsAndUnloading)
{
    HMODULE module = LoadLibraryW(LibraryPath().c_str());
    ASSERT_TRUE(module);
    auto getClassObject = Export<GetClassObjectFn>(module, "DllGetClassObject");
    auto canUnloadNow = Export<CanUnloadNowFn>(module, "DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnloadNow);

    ComPtr<IClassFactory> factory;
    const CLSID other = {0x3c1e5a5f, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};
    EXPECT_EQ(getClassObject(other, IID_PPV_ARGS(&factory)), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClassObject(CLSID_Encoder, IID_PPV_ARGS(&factory)), S_OK);
    // The factory is still held here, and the library must report that it can go all the same.
    EXPECT_EQ(canUnloadNow(), S_OK);

    ComPtr<IUnknown> outer;
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(&outer)), S_OK);
    // COM lets an aggregated object be asked for IUnknown only, so this request is well formed and
    // the refusal can only concern the outer object.
    EXPECT_EQ(
        factory->CreateInstance(outer.Get(), IID_IUnknown, reinterpret_cast<void**>(unknown.GetAddressOf())),
        CLASS_E_NOAGGREGATION);
    ComPtr<IMFTransform> transform;
    EXPECT_EQ(outer.As(&transform), S_OK);
    ComPtr<IUnknown> refused;
    EXPECT_EQ(outer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(refused.GetAddressOf())),
              E_NOINTERFACE);
    EXPECT_EQ(
        outer->QueryInterface(IID_IMFMediaEventGenerator, reinterpret_cast<void**>(refused.GetAddressOf())),
        E_NOINTERFACE);
    // Both outer and transform refer to the same encoder, and the refused queries added no
    // reference. Both have to be reset before the count can fall to zero.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    transform.Reset();
    outer.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);

    // A lock holds the library without any object alive; one unlock must undo one lock, as the
    // final S_OK confirms.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);

    ComPtr<IClassFactory> pageFactory;
    ASSERT_EQ(getClassObject(CLSID_AboutPage, IID_PPV_ARGS(&pageFactory)), S_OK);
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(pageFactory->CreateInstance(nullptr, IID_PPV_ARGS(&page)), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    page.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    factory.Reset();
    pageFactory.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(ServerTest, WithoutTheRuntimeAndThePlugInCreationFails)
{
    ScratchFolder folder;
    // The library is copied by itself into an empty folder, so nothing it would look for beside
    // itself can be found there.
    const std::filesystem::path alone = folder.Path("KEncH265.dll");
    ASSERT_TRUE(CopyFileW(LibraryPath().c_str(), alone.wstring().c_str(), FALSE));
    ComPtr<IMFTransform> transform;
    EXPECT_EQ(CreateFromLibrary(alone.wstring(), CLSID_Encoder, IID_PPV_ARGS(&transform)), E_FAIL);
    EXPECT_FALSE(transform);
}

// CTest runs this case a second time under an emulated processor without SSE4.1, with KENC_OLD_PROCESSOR set.
TEST_F(ServerTest, CreationOnThisProcessor)
{
    ComPtr<IMFTransform> transform;
    const HRESULT hr = CreateEncoder(&transform);
    wchar_t flag[8] = {};
    // The call returns 0 for an unset variable and a nonzero length otherwise, even when the value
    // does not fit the buffer, so the flag's text does not matter.
    if (GetEnvironmentVariableW(L"KENC_OLD_PROCESSOR", flag, 8)) {
        EXPECT_EQ(hr, KVMM_E_SSE4_NOT_AVAILABLE);
    } else {
        EXPECT_EQ(hr, S_OK);
    }
}

}  // namespace
