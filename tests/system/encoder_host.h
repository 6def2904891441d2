// The built library as a host sees it: class objects from its exports or from COM's registry, types
// negotiated through IMFTransform, frames pushed and samples pulled, settings through the automation
// interface's IDispatch and ICodecAPI. Nothing of the library's sources is used.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mftransform.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/video.h"

using Microsoft::WRL::ComPtr;

// {3c1e5a50-8d27-4b6e-a1f3-52c9e07b6d10}, {3c1e5a51-...}, {3c1e5a52-...}
extern const CLSID CLSID_Encoder;
extern const CLSID CLSID_SettingsPage;
extern const CLSID CLSID_AboutPage;
// The dual automation interface of the settings, {3c1e5a40-8d27-4b6e-a1f3-52c9e07b6d10}.
extern const IID IID_AutomationInterface;
// {35363268-0000-0010-8000-00AA00389B71}
constexpr GUID FOURCC_SUBTYPE_H265 = {
    0x35363268, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr HRESULT KVMM_E_SSE4_NOT_AVAILABLE = static_cast<HRESULT>(0x80050051);
// One frame at the 25 frames per second of the tests' input types, in 100 ns units.
constexpr LONGLONG FRAME_TIME = 400000;

// The library beside this program, by its full path.
std::wstring LibraryPath();

// regsvr32 /s with the arguments on the library; its exit status.
DWORD RunRegsvr32(const std::wstring& arguments);

// A class object straight from the library's export, whatever the registry says.
HRESULT CreateFromLibrary(const std::wstring& path, REFCLSID clsid, REFIID riid, void** ppv);
HRESULT CreateEncoder(IMFTransform** ppTransform);

struct InputFormat {
    const char* name;
    Layout layout;
    int width;
    int height;
    int bitmapWidth = 0;            // wider than the picture when set
    const GUID* subtype = nullptr;  // in place of the layout's own, such as IYUV for I420
};

// The input type of a format at 25 frames per second.
ComPtr<IMFMediaType> MakeInputType(const InputFormat& format);

// Sets the input type and the output type at the index; returns the output type.
ComPtr<IMFMediaType> Negotiate(IMFTransform* transform, const InputFormat& format, DWORD outputIndex);

struct EncodedSample {
    Bytes bytes;
    LONGLONG time = 0;
    bool cleanPoint = false;
};

// A sample of one buffer that holds `bytes`; with `time` < 0 it carries no time and no duration.
ComPtr<IMFSample> MakeSample(const Bytes& bytes, LONGLONG time);
// Pushes frame `index` of the moving scene, pulling what is ready before and after.
HRESULT PushPicture(IMFTransform* transform, const InputFormat& format, int index,
                    std::vector<EncodedSample>* out);
// Pushes one sample likewise.
HRESULT PushSample(IMFTransform* transform, IMFSample* sample, std::vector<EncodedSample>* out);
// Pushes frames 0 to count - 1 of the moving scene, pulling after each, then ends the stream with
// `endMessage`.
std::vector<EncodedSample> EncodeMovingPictures(
    IMFTransform* transform, const InputFormat& format, int count,
    MFT_MESSAGE_TYPE endMessage = MFT_MESSAGE_NOTIFY_END_OF_STREAM);
std::vector<EncodedSample> PullAll(IMFTransform* transform);

// The bytes that the output type carries behind its bitmap header.
Bytes TypeHeaderBytes(IMFMediaType* type);
bool IsLengthPrefixed(IMFMediaType* type);
// Annex B units of a configuration record, bare or in its box.
Bytes RecordToAnnexB(const Bytes& record);
// The stream as Annex B: samples of length-prefixed types are rewritten and the type's parameter sets put in
// front, and nothing else.
Bytes ToAnnexB(IMFMediaType* outputType, const std::vector<EncodedSample>& samples);
// NAL unit types of an Annex B string, in order.
std::vector<int> NalTypes(const Bytes& annexB);

// The engine's control face as a host sees it: three methods after IUnknown, and fixed records.
struct IConfigureVideoEncoderFace : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetParams(const uint32_t* pParams) = 0;    // 28 words
    virtual HRESULT STDMETHODCALLTYPE GetParams(uint32_t* pParams) = 0;          // 28 words
    virtual HRESULT STDMETHODCALLTYPE GetStatistics(uint32_t* pStatistics) = 0;  // 10 words
};
constexpr IID IID_IConfigureVideoEncoderFace = {
    0x6f3c0a51, 0x2b7e, 0x4d1a, {0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0, 0x61}};

// A property of the automation interface through IDispatch, by name.
HRESULT PutProperty(IUnknown* object, const wchar_t* name, VARIANT value);
HRESULT GetProperty(IUnknown* object, const wchar_t* name, VARIANT* value);
HRESULT CallMethod(IUnknown* object, const wchar_t* name, const std::vector<VARIANT>& arguments = {});
VARIANT Long(long value);
VARIANT Float(float value);
VARIANT Bool(bool value);

class EncoderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
    }
};

// One encoder with the default settings, whatever another test left in the registry.
class DefaultEncoderTest : public EncoderTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateEncoder(&transform), S_OK);
        ASSERT_EQ(CallMethod(transform.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
    }
    ComPtr<IMFTransform> transform;
};
