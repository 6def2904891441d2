// The DirectShow engine outside a graph, over the scripted SDK: negotiation rules, the control face, the
// hardware input pin and its Direct3D device manager.
#include <gtest/gtest.h>

#include <evr.h>
#include <mferror.h>

#include <cstring>

#include "common/media/guids.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/params/media_utils.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"

namespace {

class DshowEngineTest : public testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override
    {
        if (filter) {
            filter->Release();
        }
        CoUninitialize();
    }
    void Create()
    {
        HRESULT hr = S_OK;
        filter = new CMediaSDKEncVideoFilter(L"test", nullptr, &hr);
        filter->AddRef();
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(filter->GetPin(0) && filter->GetPin(1));
    }
    // Applies an input type as a connection would.
    HRESULT Connect(const CMediaType& type)
    {
        HRESULT hr = filter->InputPin()->CheckMediaType(&type);
        return FAILED(hr) ? hr : filter->InputPin()->SetMediaType(&type);
    }

    ScriptedRuntime script;
    CMediaSDKEncVideoFilter* filter = nullptr;
};

}  // namespace

TEST_F(DshowEngineTest, InputTypesAndTheirFrameSizes)
{
    Create();
    EXPECT_EQ(filter->CheckInputType(Ref(InputType(KSUBTYPE_NV12, {3000, 1400}))), S_OK);
    EXPECT_EQ(filter->CheckInputType(Ref(InputType(KSUBTYPE_YUY2, {3000, 1400}))), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(filter->CheckInputType(Ref(InputType(KSUBTYPE_YUY2, {2000, 2000}))), S_OK);
    EXPECT_EQ(filter->CheckInputType(Ref(InputType(KSUBTYPE_UYVY, {640, 480}))), VFW_E_INVALIDMEDIATYPE);
    for (auto [width, cropW, alignedW] : {std::tuple{1921, 1920, 1920}, {1930, 1930, 1952}}) {
        ASSERT_EQ(Connect(InputType(KSUBTYPE_NV12, {width, 1080})), S_OK);
        EXPECT_EQ(filter->EncoderParams().mfx.FrameInfo.CropW, cropW);
        EXPECT_EQ(filter->EncoderParams().mfx.FrameInfo.Width, alignedW);
        EXPECT_EQ(filter->EncoderParams().mfx.FrameInfo.Height, 1088);
    }
    // An equal type changes nothing.
    ASSERT_EQ(Connect(InputType(KSUBTYPE_NV12, {1930, 1080})), S_OK);
}

TEST_F(DshowEngineTest, AllocatorRequirements)
{
    Create();
    ALLOCATOR_PROPERTIES props{};
    script.SetSurfaceCounts(7, 0);
    ASSERT_EQ(Connect(InputType(KSUBTYPE_NV12, {1920, 1080})), S_OK);
    ASSERT_EQ(
        filter->InputPin()->GetAllocatorRequirementsFor(Ref(InputType(KSUBTYPE_NV12, {1920, 1080})), &props),
        S_OK);
    EXPECT_EQ(props.cbBuffer, 1088 * 2880);
    EXPECT_EQ(props.cBuffers, 7);
    EXPECT_EQ(props.cbAlign, 16);
    filter->InputPin()->GetAllocatorRequirementsFor(Ref(InputType(KSUBTYPE_NV12, {1922, 1080})), &props);
    EXPECT_EQ(props.cbBuffer, 1088 * 2928);
    // When the surface query fails, 16 buffers.
    script.Fail("MFXVideoENCODE_QueryIOSurf", script.Count("MFXVideoENCODE_QueryIOSurf") + 1,
                MFX_ERR_UNSUPPORTED);
    filter->InputPin()->GetAllocatorRequirementsFor(Ref(InputType(KSUBTYPE_NV12, {1920, 1080})), &props);
    EXPECT_EQ(props.cBuffers, 16);
}

TEST_F(DshowEngineTest, OutputTypes)
{
    Create();
    CMediaType out;
    EXPECT_EQ(filter->GetMediaType(0, &out), E_UNEXPECTED);  // no input yet
}

TEST_F(DshowEngineTest, ControlFaceAndName)
{
    Create();
    BSTR first = nullptr, second = nullptr;
    ASSERT_EQ(filter->GetName(&first), S_OK);
    ASSERT_EQ(filter->GetName(&second), S_OK);
    EXPECT_NE(first, second) << "the caller frees what it gets";
    SysFreeString(first);
    EXPECT_STREQ(second, L"KOVA MF H265 Encoder");
    SysFreeString(second);

    IConfigureVideoEncoder* configure = nullptr;
    ASSERT_EQ(filter->QueryInterface(__uuidof(IConfigureVideoEncoder), reinterpret_cast<void**>(&configure)),
              S_OK);
    VideoEncoderParams p{};
    ASSERT_EQ(configure->GetParams(&p), S_OK);
    EXPECT_EQ(p.GopPicSize, 16u);
    EXPECT_EQ(p.GopRefDist, 3u);
    configure->Release();

    IShareMfxSession* share = nullptr;
    ASSERT_EQ(
        filter->InputPin()->QueryInterface(__uuidof(IShareMfxSession), reinterpret_cast<void**>(&share)),
        S_OK);
    MFXVideoSession* session = nullptr;
    ASSERT_EQ(share->GetSession(&session), S_OK);
    EXPECT_EQ(session, &filter->GetEncoder()->m_Session);
    share->Release();

    ASSERT_EQ(Connect(InputType(KSUBTYPE_NV12, {640, 480})), S_OK);
    p = filter->StoredParams();
    p.FrameRateConversion = 1;
    p.FrameRateExtN = 25;
    p.FrameRateExtD = 1;
    ASSERT_EQ(filter->SetParams(&p), S_OK);
    EXPECT_NE(filter->RateConverter(), nullptr);
    p.FrameRateConversion = 0;
    ASSERT_EQ(filter->SetParams(&p), S_OK);
    EXPECT_EQ(filter->RateConverter(), nullptr);
    p.Preset = 9;
    EXPECT_EQ(filter->SetParams(&p), E_FAIL);
    EXPECT_EQ(filter->StoredParams().Preset, 0u);
}

#ifdef _WIN64
TEST_F(DshowEngineTest, HardwareInputPinHandsOutADeviceManager)
{
    script.UseHardware();
    Create();
    IMFGetService* service = nullptr;
    ASSERT_EQ(filter->GetPin(0)->QueryInterface(__uuidof(IMFGetService), reinterpret_cast<void**>(&service)),
              S_OK);
    IUnknown* other = nullptr;
    EXPECT_EQ(service->GetService(MR_VIDEO_RENDER_SERVICE, __uuidof(IDirect3DDeviceManager9),
                                  reinterpret_cast<void**>(&other)),
              MF_E_UNSUPPORTED_SERVICE);
    IDirect3DDeviceManager9* manager = nullptr;
    ASSERT_EQ(service->GetService(MR_VIDEO_ACCELERATION_SERVICE, __uuidof(IDirect3DDeviceManager9),
                                  reinterpret_cast<void**>(&manager)),
              S_OK);
    ASSERT_NE(manager, nullptr);
    HANDLE device = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&device), S_OK);
    IDirect3DDevice9* d3d = nullptr;
    EXPECT_EQ(manager->LockDevice(device, &d3d, TRUE), S_OK);
    ASSERT_NE(d3d, nullptr);
    manager->UnlockDevice(device, FALSE);
    d3d->Release();
    manager->CloseDeviceHandle(device);
    IDirect3DDeviceManager9* again = nullptr;
    ASSERT_EQ(service->GetService(MR_VIDEO_ACCELERATION_SERVICE, __uuidof(IDirect3DDeviceManager9),
                                  reinterpret_cast<void**>(&again)),
              S_OK);
    EXPECT_EQ(again, manager);
    again->Release();
    manager->Release();
    service->Release();

    IDirectXVideoMemoryConfiguration* memory = nullptr;
    ASSERT_EQ(filter->GetPin(0)->QueryInterface(__uuidof(IDirectXVideoMemoryConfiguration),
                                                reinterpret_cast<void**>(&memory)),
              S_OK);
    DXVA2_SurfaceType type{};
    EXPECT_EQ(memory->GetAvailableSurfaceTypeByIndex(0, &type), S_OK);
    EXPECT_EQ(type, DXVA2_SurfaceType_DecoderRenderTarget);
    EXPECT_EQ(memory->GetAvailableSurfaceTypeByIndex(1, &type), E_FAIL);
    EXPECT_EQ(memory->SetSurfaceType(static_cast<DXVA2_SurfaceType>(1)), E_FAIL);
    memory->Release();
}
#endif

TEST_F(DshowEngineTest, SoftwareInputPinHasNoDeviceManager)
{
    Create();
    IMFGetService* service = nullptr;
    EXPECT_EQ(filter->GetPin(0)->QueryInterface(__uuidof(IMFGetService), reinterpret_cast<void**>(&service)),
              E_NOINTERFACE);
}
