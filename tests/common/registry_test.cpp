// Registry and operating-system helpers for filters. Windows only.
#include "common/system/registry.h"

#include <gtest/gtest.h>

#include <dshow.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "common/system/categories.h"
#include "common/system/osinfo.h"
#include "common/system/registration.h"

namespace {

// Tests run side by side in one registry, so each has a key of its own.
const WCHAR kListKey[] = L"Software\\KEncTests\\RegistryList";
const WCHAR kValuesKey[] = L"Software\\KEncTests\\RegistryValues";

// The count belongs to the pair of major type and subtype. The ids must be those of no real media
// type, because the last unregistration deletes their key.
TEST(Registry, MediaTypeUsageIsCounted)
{
    const GUID major = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    const GUID sub = {0x55555555, 0x6666, 0x7777, {8, 8, 8, 8, 8, 8, 8, 8}};
    const CLSID source = {0x99999999, 0xaaaa, 0xbbbb, {0xc, 0xc, 0xc, 0xc, 0xc, 0xc, 0xc, 0xc}};
    HKEY key = nullptr;
    // The first registration creates the key with a count of one. The opened key belongs to the
    // caller, who closes it.
    ASSERT_EQ(RegisterMediaTypeUsage(major, sub, source, &key), S_OK);
    EXPECT_EQ(QueryDword(key, L"Usage Count", 0), 1u);
    RegCloseKey(key);
    ASSERT_EQ(RegisterMediaTypeUsage(major, sub, source, &key), S_OK);
    EXPECT_EQ(QueryDword(key, L"Usage Count", 0), 2u);
    WCHAR text[64] = L"";
    // The registry counts in bytes and not in characters, and overwrites this with the size it
    // stored.
    DWORD bytes = sizeof(text);
    RegQueryValueExW(key, L"Source Filter", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes);
    // Hexadecimal digits are upper case and padded, so a byte of 0xc reads 0C.
    EXPECT_STREQ(text, L"{99999999-AAAA-BBBB-0C0C-0C0C0C0C0C0C}");
    RegCloseKey(key);

    ASSERT_EQ(UnregisterMediaTypeUsage(major, sub), S_OK);
    // One of two uses is left, so the key must still open.
    ASSERT_EQ(OpenMediaTypeKey(major, sub, &key), S_OK);
    EXPECT_EQ(QueryDword(key, L"Usage Count", 0), 1u);
    RegCloseKey(key);
    ASSERT_EQ(UnregisterMediaTypeUsage(major, sub), S_OK);
    // Removing the last use deletes the key itself, not just its count.
    EXPECT_EQ(OpenMediaTypeKey(major, sub, &key), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(Registry, NumberedValuesStayInOrder)
{
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, kListKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The text .def is added twice, to see what that does to the numbering and to its removal.
    for (const WCHAR* text : {L".abc", L".def", L".ghi", L".def"}) {
        ASSERT_EQ(AddNumberedValue(key, text), S_OK);
    }
    int index = -1;
    // The search ignores case; the 4 is the length of the text in characters.
    EXPECT_TRUE(FindNumberedValue(key, L".GHI", 4, &index));
    EXPECT_EQ(index, 2);
    // Removal takes out the text entirely, though it was added twice, and closes the gap: .ghi
    // moves from 2 to 1.
    ASSERT_EQ(RemoveNumberedValue(key, L".def"), S_OK);
    EXPECT_TRUE(FindNumberedValue(key, L".ghi", 4, &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(FindNumberedValue(key, L".def", 4, &index));
    // The extension is named without its dot here, while the stored value has one.
    const WCHAR* names[] = {L"abc"};
    ASSERT_EQ(RemoveExtensionValues(key, names, 1), S_OK);
    EXPECT_FALSE(FindNumberedValue(key, L".abc", 4, &index));
    EXPECT_TRUE(FindNumberedValue(key, L".ghi", 4, &index));
    RegCloseKey(key);
    DeleteRegistryTree(HKEY_CURRENT_USER, kListKey);
}

TEST(Registry, TypedValuesAndMigration)
{
    // The first write creates the key, which the RegOpenKeyExW below needs, since that call opens
    // existing keys and creates none.
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kValuesKey, L"count", 42));
    ASSERT_TRUE(WriteRegistryQword(HKEY_CURRENT_USER, kValuesKey, L"big", 0x123456789ull));
    double rate = 29.97;
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, kValuesKey, 0, KEY_ALL_ACCESS, &key);
    // A double is stored as its 8 raw bytes in a binary value.
    RegSetValueExW(key, L"rate", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&rate), sizeof(rate));
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kValuesKey, L"name", L"value"));
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, kValuesKey, L"count", 7), 42u);
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, kValuesKey, L"big", 7), 7u);  // 8 bytes are no DWORD
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, kValuesKey, L"missing", 7), 7u);
    EXPECT_DOUBLE_EQ(ReadRegistryDouble(HKEY_CURRENT_USER, kValuesKey, L"rate", 0), 29.97);
    // A DWORD has 4 bytes and cannot be a double, so the fallback is returned.
    EXPECT_DOUBLE_EQ(QueryDouble(key, L"count", 1.5), 1.5);

    // Migration returns the old value, stores it under the new name and deletes the old one. The
    // zero read next is the fallback for a missing value.
    EXPECT_EQ(MigrateRegistryDword(key, L"newCount", L"count", HKEY_CURRENT_USER, kValuesKey, 0), 42u);
    EXPECT_EQ(QueryDword(key, L"count", 0), 0u);
    EXPECT_EQ(QueryDword(key, L"newCount", 0), 42u);
    WriteRegistryDword(HKEY_CURRENT_USER, kValuesKey, L"count", 5);
    // When both names exist, the new one wins: the result is 42 and not the 5 just written.
    EXPECT_EQ(MigrateRegistryDword(key, L"newCount", L"count", HKEY_CURRENT_USER, kValuesKey, 0), 42u);
    EXPECT_EQ(QueryDword(key, L"count", 0), 0u);  // both there: the old one goes
    // With neither name present, the last argument comes back.
    EXPECT_EQ(MigrateRegistryDword(key, L"other", L"none", HKEY_CURRENT_USER, kValuesKey, 9), 9u);
    RegCloseKey(key);
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, kValuesKey), S_OK);
}

// The names of the filters that the system device enumerator lists in a category.
std::vector<std::wstring> FiltersIn(REFCLSID category)
{
    std::vector<std::wstring> names;
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices)))) {
        return names;
    }
    IEnumMoniker* monikers = nullptr;
    // An empty category gives S_FALSE and a null enumerator. SUCCEEDED would accept that and the
    // loop would use the null pointer.
    if (devices->CreateClassEnumerator(category, &monikers, 0) == S_OK) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            // An entry whose properties cannot be opened is passed over, and its moniker is still
            // released.
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                 reinterpret_cast<void**>(&bag)))) {
                VARIANT name;
                VariantInit(&name);
                if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) {
                    // The name is copied into the vector before VariantClear frees the string.
                    names.push_back(name.bstrVal);
                }
                VariantClear(&name);
                bag->Release();
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
    return names;
}

TEST(Registry, FilterCategories)
{
    // S_OK is required exactly: a thread on which COM was already initialized would give S_FALSE.
    // CoUninitialize at the end balances this call.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    const CLSID legacy = {0x7a3e2c10, 0x1d4f, 0x4b8e, {0x92, 0x6a, 0x5c, 0x0b, 0x3e, 0x71, 0x48, 0x20}};
    // This merit keeps the filter out of automatic graph building while it is registered.
    FILTER_RECORD record = {legacy, L"KEnc Test Legacy Filter", MERIT_DO_NOT_USE, 0, nullptr};
    ASSERT_EQ(RegisterLegacyFilter(&record), S_OK);
    auto names = FiltersIn(CLSID_LegacyAmFilterCategory);
    EXPECT_NE(std::find(names.begin(), names.end(), L"KEnc Test Legacy Filter"), names.end());
    EXPECT_EQ(UnregisterLegacyFilter(&record), S_OK);
    // The category is enumerated afresh, because the list fetched before does not follow the
    // registry.
    names = FiltersIn(CLSID_LegacyAmFilterCategory);
    EXPECT_EQ(std::find(names.begin(), names.end(), L"KEnc Test Legacy Filter"), names.end());

    // Registering and unregistering take the same argument; what one call adds, the other has to
    // remove.
    ASSERT_EQ(RegisterProcessorCategories(3), S_OK);
    const CLSID videoProcessors = {
        0x4b1e3f01, 0x9c2a, 0x4f6e, {0x8d, 0x51, 0x2a, 0x70, 0x11, 0x6c, 0x3e, 0x04}};
    names = FiltersIn(videoProcessors);
    // The whole list is compared, so a second entry in this category would fail the test.
    EXPECT_EQ(names, std::vector<std::wstring>({L"KVMM Video Processors"}));
    EXPECT_EQ(UnregisterProcessorCategories(3), S_OK);
    EXPECT_TRUE(FiltersIn(videoProcessors).empty());
    CoUninitialize();
}

TEST(OsInfo, Texts)
{
    WCHAR out[64];
    ASSERT_EQ(InsertYear(L"(c) %d KOVA", out, 64), 0);
    EXPECT_STREQ(out, L"(c) 2023 KOVA");
    ASSERT_EQ(InsertYear(L"no year", out, 64), 0);
    EXPECT_STREQ(out, L"no year");
    // Four digits and the terminator need 5 characters. A buffer of 4 must be refused and not
    // filled with a shortened year.
    EXPECT_EQ(InsertYear(L"%d", out, 4), -1);
    // A missing GUID counts as a null one.
    EXPECT_TRUE(IsNullGuid(nullptr));
    EXPECT_TRUE(IsNullGuid(&GUID_NULL));
    EXPECT_FALSE(IsNullGuid(&IID_IUnknown));
    // The text has 38 characters with its braces and hyphens, plus the terminator.
    WCHAR guid[39];
    GuidToText(guid, IID_IUnknown);
    EXPECT_STREQ(guid, L"{00000000-0000-0000-C000-000000000046}");
    // The time differs from run to run, so the shape alone is checked: three groups of two digits
    // and one of three.
    EXPECT_TRUE(std::regex_match(GetTimeStampedName("log", ".txt"),
                                 std::regex("log\\d\\d_\\d\\d_\\d\\d_\\d\\d\\d\\.txt")));
    std::wstring name = GetUniqueObjectName(L"pin", reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(name.substr(0, 4), L"pin.");
    // The name contains that of the running program, so renaming the test executable means
    // changing this text.
    EXPECT_NE(name.find(L"common_windows_tests."), std::wstring::npos)
        << std::string(name.begin(), name.end());
    // The version that the installation records in its registry.
    const WCHAR* versionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // Older systems lack this value and yield 0, which sends the choice below to the version
    // string.
    DWORD major = ReadRegistryDword(HKEY_LOCAL_MACHINE, versionKey, L"CurrentMajorVersionNumber", 0);
    WCHAR version[16] = L"";
    DWORD bytes = sizeof(version);
    RegGetValueW(HKEY_LOCAL_MACHINE, versionKey, L"CurrentVersion", RRF_RT_REG_SZ, nullptr, version, &bytes);
    // The major number has to be tested first: Windows 10 and later still record 6.3 as
    // CurrentVersion, which would give 6 instead of 7.
    int expected = major == 10                    ? 7
                   : wcscmp(version, L"6.1") == 0 ? 4
                   : wcscmp(version, L"6.2") == 0 ? 5
                   : wcscmp(version, L"6.3") == 0 ? 6
                                                  : -1;
    EXPECT_EQ(GetOsVersionCode(), expected) << std::string(version, version + wcslen(version));
    EXPECT_EQ(PumpPrivateMessages(), 0);
}

}  // namespace
