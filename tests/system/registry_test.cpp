// What lives in the prefix's registry: the library's registration and the per-user settings. These cases
// run one at a time, since every encoder reads the settings when it is made.
#include <mferror.h>

#include <cstring>
#include <cwchar>

#include "tests/system/encoder_host.h"

namespace {

constexpr wchar_t SETTINGS_KEY[] = L"SOFTWARE\\KOVA Technologies, Inc.\\DShow\\Codecs\\KEncH265";
constexpr wchar_t SETTINGS_VALUE[] = L"H265 Settings";

// Asks the system for synchronous video encoders with this pair of types and looks for the
// library's class among them. A failed enumeration counts as not found.
bool EnumerationFinds(const GUID& inputSubtype, const GUID& outputSubtype)
{
    MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, inputSubtype};
    MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, outputSubtype};
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    if (FAILED(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT, &input,
                         &output, &activates, &count))) {
        return false;
    }
    bool found = false;
    // There is no early exit after a match: the caller owns each activation object and has to
    // release it, and then free the array itself.
    for (UINT32 i = 0; i < count; ++i) {
        GUID clsid{};
        if (SUCCEEDED(activates[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid)) &&
            clsid == CLSID_Encoder) {
            found = true;
        }
        activates[i]->Release();
    }
    CoTaskMemFree(activates);
    return found;
}

class RegistryTest : public EncoderTest {};

TEST_F(RegistryTest, Regsvr32RegistersAndUnregisters)
{
    // The first field holds the characters "hvc1" in little-endian order; the rest is the common
    // tail of subtypes made from such codes.
    const GUID hvc1 = {0x31637668, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    ASSERT_EQ(RunRegsvr32(L""), 0u);
    EXPECT_TRUE(EnumerationFinds(MFVideoFormat_NV12, FOURCC_SUBTYPE_H265));
    // RGB32 is registered by its DirectShow subtype.
    const GUID rgb32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    EXPECT_TRUE(EnumerationFinds(rgb32, hvc1));
    ComPtr<IMFTransform> transform;
    // Enumeration shows only the transform's registration. Creating both classes shows that COM
    // finds the server for each.
    EXPECT_EQ(CoCreateInstance(CLSID_Encoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform)), S_OK);
    ComPtr<IUnknown> page;
    EXPECT_EQ(CoCreateInstance(CLSID_SettingsPage, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&page)), S_OK);
    transform.Reset();
    page.Reset();

    ASSERT_EQ(RunRegsvr32(L"/u"), 0u);
    // Unregistering has to undo both parts: the entry used by enumeration and the class used by
    // COM.
    EXPECT_FALSE(EnumerationFinds(MFVideoFormat_NV12, FOURCC_SUBTYPE_H265));
    EXPECT_EQ(CoCreateInstance(CLSID_Encoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform)),
              REGDB_E_CLASSNOTREG);
    // With nothing left to remove, unregistering still succeeds.
    EXPECT_EQ(RunRegsvr32(L"/u"), 0u);
    // Left registered for the hosts that come after.
    EXPECT_EQ(RunRegsvr32(L""), 0u);
}

TEST_F(RegistryTest, SettingsSurviveTheRegistry)
{
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CreateEncoder(&transform), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"QualityFactor", Long(19)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"PFrameInterval", Long(3)), S_OK);
    ASSERT_EQ(CallMethod(transform.Get(), L"WriteToRegistry"), S_OK);

    // Has to be created after the write, since an encoder reads the settings when it is made.
    ComPtr<IMFTransform> other;
    ASSERT_EQ(CreateEncoder(&other), S_OK);
    VARIANT v;
    ASSERT_EQ(GetProperty(other.Get(), L"QualityFactor", &v), S_OK);
    EXPECT_EQ(v.lVal, 19);
    ASSERT_EQ(GetProperty(other.Get(), L"PFrameInterval", &v), S_OK);
    EXPECT_EQ(v.lVal, 3);

    // A value of another type is not the settings.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const wchar_t text[] = L"not the settings, but long enough to fill sixty-four bytes";
    // The string is well over 64 bytes, the size of the block written further down, so being too
    // short cannot be the reason for ignoring it.
    RegSetValueExW(key, SETTINGS_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    ComPtr<IMFTransform> third;
    ASSERT_EQ(CreateEncoder(&third), S_OK);
    ASSERT_EQ(GetProperty(third.Get(), L"QualityFactor", &v), S_OK);
    // The default, and not the 19 saved above: the string replaced the saved block and was itself
    // ignored.
    EXPECT_EQ(v.lVal, 28);

    // Values that no property could set are used as their defaults: the encoder still encodes.
    BYTE block[64] = {};
    // Sixteen words of 4 bytes fill the 64-byte block exactly.
    const int32_t words[16] = {0, 0, 200, -5, -3, 0, 0, 0, 7, 0, 0, 1, 0, 0, 9, 0};
    std::memcpy(block, words, sizeof(block));
    const uint32_t nan = 0x7FC00000;
    // Byte 20 is where word 5 begins (5 * 4), so its 0 becomes a NaN. A NaN fails ordinary range
    // comparisons, whichever way they are written.
    std::memcpy(block + 20, &nan, 4);
    RegSetValueExW(key, SETTINGS_VALUE, 0, REG_BINARY, block, sizeof(block));
    ComPtr<IMFTransform> fourth;
    ASSERT_EQ(CreateEncoder(&fourth), S_OK);
    const InputFormat qvga{"NV12_320x240", Layout::NV12, 320, 240};
    ComPtr<IMFMediaType> output = Negotiate(fourth.Get(), qvga, 0);
    ASSERT_TRUE(output);
    // Creation alone would not show that the values were replaced; four frames must also encode
    // and decode to the right pictures.
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), EncodeMovingPictures(fourth.Get(), qvga, 4)),
                                        320, 240, 4));

    // Encoders made by later tests would otherwise start from this block. The key itself stays.
    RegDeleteValueW(key, SETTINGS_VALUE);
    RegCloseKey(key);
}

}  // namespace
