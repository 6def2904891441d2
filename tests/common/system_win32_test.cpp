// Registry, file and type-library helpers. Windows only.
#include "common/system/registration.h"

#include <gtest/gtest.h>

#include <string>

#include "common/system/lasterror.h"

namespace {

// HRESULT 0x80070005 is facility 7 (Win32) in the high word and error 5 in the low one, while
// error 0 maps to S_OK and gets no facility.
TEST(System, HResultFromLastError)
{
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(HResultFromLastError(), static_cast<HRESULT>(0x80070005));
    SetLastError(0);
    EXPECT_EQ(HResultFromLastError(), S_OK);
    // A code wider than 16 bits loses its upper part: 0x12345 keeps 0x2345 below the 0x8007
    // prefix.
    EXPECT_EQ(HResultFromWin32(0x12345), static_cast<HRESULT>(0x80072345));
}

TEST(System, DeleteRegistryTreeRemovesNestedKeys)
{
    const WCHAR* root = L"Software\\KEncTests\\DeleteTree";
    HKEY key = nullptr;
    // RegCreateKeyExW also makes the missing parents, so these three paths leave root, a and a\b
    // as keys with subkeys of their own.
    for (const WCHAR* path :
         {L"Software\\KEncTests\\DeleteTree\\a\\b\\c", L"Software\\KEncTests\\DeleteTree\\a\\d",
          L"Software\\KEncTests\\DeleteTree\\e"}) {
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExW(key, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4);
        RegCloseKey(key);
    }
    // RegDeleteKeyW refuses a key that still has subkeys, so a whole tree has to go from its
    // leaves upwards.
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, root), S_OK);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, root, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, root), HResultFromWin32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, root), HResultFromWin32(ERROR_FILE_NOT_FOUND));
}

TEST(System, WriteNewFileWritesOnlyNewFiles)
{
    WCHAR folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"knf", 0, path);
    // GetTempFileNameW with 0 creates an empty file to reserve the name; without this delete the
    // first WriteNewFile would already fail.
    DeleteFileW(path);
    ASSERT_EQ(WriteNewFile(path, "hello", 5), S_OK);
    EXPECT_EQ(WriteNewFile(path, "again", 5), HResultFromWin32(ERROR_FILE_EXISTS));
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char bytes[16] = {};
    DWORD read = 0;
    ReadFile(file, bytes, sizeof(bytes), &read, nullptr);
    CloseHandle(file);
    // Reading back the first text shows that the refused second call left the file as it was.
    EXPECT_EQ(std::string(bytes, read), "hello");
    DeleteFileW(path);
}

TEST(System, TypeLibraryThatCannotBeLoadedReturnsTheLoadError)
{
    ITypeLib* library = nullptr;
    // The expected code comes from the system's own loader, so the test checks that
    // K_RegisterTypeLibrary passes it on unchanged.
    HRESULT expected = LoadTypeLib(L"c:\\no\\such\\library.tlb", &library);
    ASSERT_TRUE(FAILED(expected));
    EXPECT_EQ(K_RegisterTypeLibrary(L"c:\\no\\such\\library.tlb", FALSE), expected);
}

TEST(System, TypeLibraryRegistersTwiceAndUnregisters)
{
    WCHAR path[MAX_PATH];
    GetFullPathNameW(L"kenc_registration_test.tlb", MAX_PATH, path, nullptr);
    ASSERT_EQ(K_RegisterTypeLibrary(path, FALSE), S_OK);
    ASSERT_EQ(K_RegisterTypeLibrary(path, FALSE), S_OK);
    const GUID library = {0x6f1c2a40, 0x5b7d, 0x4e21, {0x9c, 0x3a, 0x0d, 0x8e, 0x7f, 0x6a, 0x5b, 0x41}};
    ITypeLib* loaded = nullptr;
    // The lookup goes by GUID and version 1.0 through the registry, not by path, so success proves
    // the entry exists.
    ASSERT_EQ(LoadRegTypeLib(library, 1, 0, 0, &loaded), S_OK);
    loaded->Release();
    EXPECT_EQ(UnregisterTypeLibrary(library), S_OK);
    EXPECT_TRUE(FAILED(LoadRegTypeLib(library, 1, 0, 0, &loaded)));
}

}  // namespace
