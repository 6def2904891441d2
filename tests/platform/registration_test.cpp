// Registration of COM classes and of a transform, in the Wine prefix's registry. Each test uses classes of
// its own, so that tests running side by side do not meet.

#include "platform/mf/registration.h"

#include <dshow.h>
#include <gtest/gtest.h>
#include <mfapi.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace {

// Registers test classes through RegisterObject and RegisterTransform, looks for the result by
// other means, then unregisters them and checks that they are gone. The class tests read the
// registry directly: KeyName builds a path below HKEY_CLASSES_ROOT, and ReadText and KeyExists
// look there. The transform test asks Media Foundation instead, through MFTEnumEx and MFTGetInfo.
constexpr GUID FourCCSubtype(DWORD fourcc)
{
    // The number becomes Data1 as it stands, so the caller must already have the first character
    // in the lowest byte.
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

std::wstring KeyName(REFCLSID clsid)
{
    // The text form keeps its braces, which are part of the key's name: 38 characters and a
    // terminator.
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

// A string value, or nothing when the key or value is missing.
std::optional<std::wstring> ReadText(const std::wstring& key, const wchar_t* value)
{
    // The size passed on is in bytes and leaves out the last character, so the zeroed buffer ends
    // in a terminator whatever is read. A value too long for it counts as missing, as does one
    // that is not a string.
    wchar_t data[MAX_PATH + 1] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

bool KeyExists(const std::wstring& key)
{
    HKEY handle;
    // Any failure to open counts as absence, not just a missing key.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

TEST(Registration, AClassNamesItsServerAndThreadingModel)
{
    // {5B0D8C6E-21A4-4F39-8E0B-3C6D52A1B101}
    constexpr CLSID clsid = {0x5b0d8c6e, 0x21a4, 0x4f39, {0x8e, 0x0b, 0x3c, 0x6d, 0x52, 0xa1, 0xb1, 0x01}};
    const std::wstring key = KeyName(clsid);
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);

    // The null name means the running test program, so its own path, read above, is what the
    // server entry must hold.
    ASSERT_EQ(RegisterObject(GetModuleHandleW(nullptr), clsid, L"KOVA test class", L"Both"), S_OK);
    // A null value name reads the key's default value.
    EXPECT_EQ(ReadText(key, nullptr), L"KOVA test class");
    EXPECT_EQ(ReadText(key + L"\\InprocServer32", nullptr), path);
    EXPECT_EQ(ReadText(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");

    EXPECT_EQ(UnregisterObject(clsid), S_OK);
    // The server subkey must have gone too, since a key with subkeys left below it would still
    // open.
    EXPECT_FALSE(KeyExists(key));
    // A second removal must report that there was nothing to remove.
    EXPECT_EQ(UnregisterObject(clsid), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(Registration, AModuleWithoutAPathRegistersNothing)
{
    // {5B0D8C6E-21A4-4F39-8E0B-3C6D52A1B102}
    constexpr CLSID clsid = {0x5b0d8c6e, 0x21a4, 0x4f39, {0x8e, 0x0b, 0x3c, 0x6d, 0x52, 0xa1, 0xb1, 0x02}};
    // A handle value that belongs to no loaded module, so no file name can be found for it.
    const HMODULE notAModule = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x10));
    const HRESULT hr = RegisterObject(notAModule, clsid, L"KOVA test class", L"Both");
    EXPECT_TRUE(FAILED(hr));
    // The failure has to be a Win32 error wrapped in an HRESULT, not a general E_FAIL.
    EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
    // The path must be known before anything is written, or a key without a server would remain.
    EXPECT_FALSE(KeyExists(KeyName(clsid)));
}

TEST(Registration, ATransformIsFoundInTheVideoEncoderCategory)
{
    // {5B0D8C6E-21A4-4F39-8E0B-3C6D52A1B103}
    constexpr CLSID clsid = {0x5b0d8c6e, 0x21a4, 0x4f39, {0x8e, 0x0b, 0x3c, 0x6d, 0x52, 0xa1, 0xb1, 0x03}};
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET), S_OK);
    // The transform's own types.
    const GUID hvc1Iso = {0x31637668, 0x5349, 0x4d4f, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}};
    const MFT_REGISTER_TYPE_INFO inputs[] = {{MFMediaType_Video, MFVideoFormat_NV12},
                                             {MFMediaType_Video, MFVideoFormat_YV12},
                                             {MFMediaType_Video, MFVideoFormat_I420},
                                             {MFMediaType_Video, MFVideoFormat_YUY2},
                                             {MFMediaType_Video, MEDIASUBTYPE_RGB32}};
    const MFT_REGISTER_TYPE_INFO outputs[] = {{MFMediaType_Video, FourCCSubtype(0x35363268)},
                                              {MFMediaType_Video, FourCCSubtype(0x31637668)},
                                              {MFMediaType_Video, hvc1Iso}};
    ASSERT_EQ(RegisterTransform(clsid, MFT_CATEGORY_VIDEO_ENCODER, L"KOVA test transform", inputs, outputs),
              S_OK);

    // Tells whether this class is among the encoders that take `input` and give `output`. Other
    // encoders may be registered too, so the count alone proves nothing.
    const auto found = [&](const MFT_REGISTER_TYPE_INFO& input, const MFT_REGISTER_TYPE_INFO& output) {
        IMFActivate** activates = nullptr;
        UINT32 count = 0;
        EXPECT_EQ(
            MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, MFT_ENUM_FLAG_SYNCMFT, &input, &output, &activates, &count),
            S_OK);
        bool ours = false;
        // Runs to the end even after a match, because every activation object has to be released
        // before the array is freed.
        for (UINT32 i = 0; i < count; ++i) {
            // Reset in each pass, so an object without the attribute cannot match by the previous
            // one's identifier.
            GUID each = GUID_NULL;
            activates[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &each);
            ours |= each == clsid;
            activates[i]->Release();
        }
        CoTaskMemFree(activates);
        return ours;
    };
    EXPECT_TRUE(found(inputs[0], outputs[2]));
    EXPECT_TRUE(found(inputs[4], outputs[0]));
    // UYVY was not registered as an input, so the search really filters by type.
    EXPECT_FALSE(found({MFMediaType_Video, MFVideoFormat_UYVY}, outputs[0]));

    LPWSTR name = nullptr;
    MFT_REGISTER_TYPE_INFO *in = nullptr, *out = nullptr;
    UINT32 inCount = 0, outCount = 0;
    ASSERT_EQ(MFTGetInfo(clsid, &name, &in, &inCount, &out, &outCount, nullptr), S_OK);
    EXPECT_STREQ(name, L"KOVA test transform");
    // Fatal, because the loops below index the expected arrays with these counts.
    ASSERT_EQ(inCount, 5u);
    ASSERT_EQ(outCount, 3u);
    for (UINT32 i = 0; i < inCount; ++i)
        EXPECT_EQ(in[i].guidSubtype, inputs[i].guidSubtype);
    for (UINT32 i = 0; i < outCount; ++i)
        EXPECT_EQ(out[i].guidSubtype, outputs[i].guidSubtype);
    // MFTGetInfo allocated the name and both arrays for the caller.
    CoTaskMemFree(name);
    CoTaskMemFree(in);
    CoTaskMemFree(out);

    EXPECT_EQ(MFTUnregister(clsid), S_OK);
    // Asked before MFShutdown, while enumeration still works.
    EXPECT_FALSE(found(inputs[0], outputs[2]));
    MFShutdown();
}

}  // namespace
