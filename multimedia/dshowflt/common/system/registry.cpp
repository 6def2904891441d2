#include "common/system/registry.h"

#include <objbase.h>

#include <cwchar>
#include <string>
#include <vector>

#include "common/system/lasterror.h"
#include "common/system/registration.h"

namespace {

const WCHAR kClass[] = L"lpClass";

std::wstring GuidText(REFGUID guid)
{
    WCHAR text[40] = L"";
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring MediaTypeKey(REFGUID majorType, REFGUID subtype)
{
    return L"Media Type\\" + GuidText(majorType) + L"\\" + GuidText(subtype);
}

LONG SetString(HKEY key, const WCHAR* name, const std::wstring& text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// A string value of at most 255 characters, or nothing.
bool ReadString(HKEY key, const WCHAR* name, std::wstring* text)
{
    WCHAR buffer[256];
    DWORD bytes = sizeof(buffer) - sizeof(WCHAR), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    buffer[bytes / sizeof(WCHAR)] = 0;
    *text = buffer;
    return true;
}

bool ContainsNoCase(const std::wstring& haystack, const std::wstring& needle)
{
    if (needle.empty() || needle.size() > haystack.size()) {
        return false;
    }
    for (size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
        if (_wcsnicmp(haystack.c_str() + at, needle.c_str(), needle.size()) == 0) {
            return true;
        }
    }
    return false;
}

template <typename T>
bool QueryFixed(HKEY key, const WCHAR* value, T* out)
{
    T stored{};
    DWORD bytes = sizeof(T), type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &bytes) !=
            ERROR_SUCCESS ||
        bytes != sizeof(T)) {
        return false;
    }
    *out = stored;
    return true;
}

template <typename T>
T ReadFixed(HKEY root, const WCHAR* subkey, const WCHAR* value, T defaultValue)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return defaultValue;
    }
    T result = defaultValue;
    QueryFixed(key, value, &result);
    RegCloseKey(key);
    return result;
}

BOOL WriteValue(HKEY root, const WCHAR* subkey, const WCHAR* value, DWORD type, const void* bytes, DWORD size,
                bool withClass)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, subkey, 0, withClass ? const_cast<WCHAR*>(kClass) : nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return FALSE;
    }
    LONG status = RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(bytes), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The highest numbered value's number, or -1.
int HighestNumber(HKEY key)
{
    int highest = -1;
    WCHAR name[32];
    for (DWORD i = 0;; ++i) {
        DWORD length = 32;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        WCHAR* end = nullptr;
        long number = wcstol(name, &end, 10);
        if (end != name && *end == 0 && number > highest) {
            highest = static_cast<int>(number);
        }
    }
    return highest;
}

}  // namespace

HRESULT RegisterMediaTypeUsage(REFGUID majorType, REFGUID subtype, REFCLSID sourceFilter, HKEY* pKey)
{
    if (!pKey) {
        return E_POINTER;
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, MediaTypeKey(majorType, subtype).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (status != ERROR_SUCCESS) {
        return HResultFromWin32(status);
    }
    DWORD count = 0;
    if (disposition == REG_CREATED_NEW_KEY || !QueryFixed(key, L"Usage Count", &count)) {
        count = 0;
    }
    ++count;
    status = RegSetValueExW(key, L"Usage Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                            sizeof(count));
    if (status == ERROR_SUCCESS) {
        status = SetString(key, L"Source Filter", GuidText(sourceFilter));
    }
    if (status != ERROR_SUCCESS) {
        RegCloseKey(key);
        return HResultFromWin32(status);
    }
    *pKey = key;
    return S_OK;
}

HRESULT UnregisterMediaTypeUsage(REFGUID majorType, REFGUID subtype)
{
    std::wstring path = MediaTypeKey(majorType, subtype);
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, const_cast<WCHAR*>(kClass), 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return HResultFromWin32(status);
    }
    DWORD count = 0;
    if (QueryFixed(key, L"Usage Count", &count) && count > 1) {
        --count;
        status = RegSetValueExW(key, L"Usage Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                                sizeof(count));
        RegCloseKey(key);
        return HResultFromWin32(status);
    }
    RegCloseKey(key);
    return DeleteRegistryTree(HKEY_CLASSES_ROOT, path.c_str());
}

HRESULT OpenMediaTypeKey(REFGUID majorType, REFGUID subtype, HKEY* pKey)
{
    if (!pKey) {
        return E_POINTER;
    }
    return HResultFromWin32(
        RegOpenKeyExW(HKEY_CLASSES_ROOT, MediaTypeKey(majorType, subtype).c_str(), 0, KEY_ALL_ACCESS, pKey));
}

BOOL SetSourceFilterValue(const WCHAR* subkey, REFCLSID sourceFilter)
{
    std::wstring text = GuidText(sourceFilter);
    return WriteValue(HKEY_CLASSES_ROOT, subkey, L"Source Filter", REG_SZ, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)), false);
}

HRESULT RegisterProgId(const WCHAR* subkey, REFCLSID clsid)
{
    if (!subkey) {
        return E_POINTER;
    }
    std::wstring name = subkey;
    std::wstring className = name.substr(0, name.find(L'.')) + L" Class";
    if (!WriteValue(HKEY_CLASSES_ROOT, subkey, nullptr, REG_SZ, className.c_str(),
                    static_cast<DWORD>((className.size() + 1) * sizeof(WCHAR)), false)) {
        return HResultFromLastError();
    }
    std::wstring text = GuidText(clsid);
    return WriteValue(HKEY_CLASSES_ROOT, (name + L"\\CLSID").c_str(), nullptr, REG_SZ, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)), false)
               ? S_OK
               : E_FAIL;
}

HRESULT RegisterFileExtensions(HKEY root, int count, const FILE_EXTENSION_RECORD* records, REFGUID majorType,
                               REFGUID subtype, REFCLSID sourceFilter)
{
    const WCHAR kTypes[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Types";
    const WCHAR kDescriptions[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Descriptions";
    const WCHAR kMuiDescriptions[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\MUIDescriptions";
    for (int i = 0; i < count; ++i) {
        const FILE_EXTENSION_RECORD& record = records[i];
        std::wstring extensionKey = std::wstring(L"Media Type\\Extensions\\") + record.extension;
        std::wstring source = GuidText(sourceFilter), major = GuidText(majorType), sub = GuidText(subtype);
        HKEY key = nullptr;
        LONG status = RegCreateKeyExW(root, extensionKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &key, nullptr);
        if (status != ERROR_SUCCESS) {
            return HResultFromWin32(status);
        }
        SetString(key, L"Source Filter", source);
        SetString(key, L"Media Type", major);
        SetString(key, L"Subtype", sub);
        RegCloseKey(key);

        HKEY types = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTypes, 0, KEY_ALL_ACCESS, &types) == ERROR_SUCCESS) {
            int index = 0;
            if (!FindNumberedValue(types, record.extension, static_cast<int>(wcslen(record.extension)),
                                   &index)) {
                std::wstring number = std::to_wstring(HighestNumber(types) + 1);
                SetString(types, number.c_str(),
                          record.typeListEntry ? record.typeListEntry : record.extension);
                WriteValue(HKEY_LOCAL_MACHINE, kDescriptions, number.c_str(), REG_SZ, record.description,
                           static_cast<DWORD>((wcslen(record.description) + 1) * sizeof(WCHAR)), false);
                WriteValue(HKEY_LOCAL_MACHINE, kMuiDescriptions, number.c_str(), REG_SZ,
                           record.muiDescription,
                           static_cast<DWORD>((wcslen(record.muiDescription) + 1) * sizeof(WCHAR)), false);
            }
            RegCloseKey(types);
        }
        std::wstring player =
            std::wstring(L"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions\\") + record.extension;
        WriteRegistryDword(HKEY_LOCAL_MACHINE, player.c_str(), L"Runtime", 7);
        WriteRegistryDword(HKEY_LOCAL_MACHINE, player.c_str(), L"Permissions", 15);
        std::wstring shell =
            std::wstring(record.extension) + L"\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";
        WriteRegistryString(HKEY_CLASSES_ROOT, shell.c_str(), nullptr,
                            L"{c5a40261-cd64-4ccf-84cb-c394da41d590}");
    }
    return S_OK;
}

HRESULT RemoveExtensionValues(HKEY key, const WCHAR* const* names, int count)
{
    std::vector<WCHAR> name(16384);
    for (DWORD i = 0;;) {
        DWORD length = static_cast<DWORD>(name.size()), type = 0;
        LONG status = RegEnumValueW(key, i, name.data(), &length, nullptr, &type, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return S_OK;
        }
        if (status != ERROR_SUCCESS) {
            return HResultFromWin32(status);
        }
        std::wstring text;
        bool remove = false;
        if (type == REG_SZ && ReadString(key, name.data(), &text)) {
            for (int n = 0; n < count && !remove; ++n) {
                remove = ContainsNoCase(text, names[n]) || ContainsNoCase(names[n], text);
            }
        }
        if (remove) {
            RegDeleteValueW(key, name.data());  // the next value now has this index
        } else {
            ++i;
        }
    }
}

BOOL FindNumberedValue(HKEY key, const WCHAR* text, int length, int* pIndex)
{
    if (!text) {
        return FALSE;
    }
    int highest = HighestNumber(key);
    for (int i = 0; i <= highest; ++i) {
        std::wstring stored;
        if (ReadString(key, std::to_wstring(i).c_str(), &stored) &&
            static_cast<int>(stored.size()) == length && _wcsnicmp(stored.c_str(), text, length) == 0) {
            if (pIndex) {
                *pIndex = i;
            }
            return TRUE;
        }
    }
    return FALSE;
}

HRESULT AddNumberedValue(HKEY key, const WCHAR* text)
{
    if (!text) {
        return E_POINTER;
    }
    if (FindNumberedValue(key, text, static_cast<int>(wcslen(text)), nullptr)) {
        return S_OK;
    }
    std::wstring number = std::to_wstring(HighestNumber(key) + 1);
    return HResultFromWin32(SetString(key, number.c_str(), text));
}

HRESULT RemoveNumberedValue(HKEY key, const WCHAR* text)
{
    int index = 0;
    if (!text || !FindNumberedValue(key, text, static_cast<int>(wcslen(text)), &index)) {
        return S_FALSE;
    }
    int highest = HighestNumber(key);
    for (int i = index; i < highest; ++i) {
        std::wstring next;
        if (ReadString(key, std::to_wstring(i + 1).c_str(), &next)) {
            SetString(key, std::to_wstring(i).c_str(), next);
        }
    }
    return HResultFromWin32(RegDeleteValueW(key, std::to_wstring(highest).c_str()));
}

DWORD ReadRegistryDword(HKEY root, const WCHAR* subkey, const WCHAR* value, DWORD defaultValue)
{
    return ReadFixed(root, subkey, value, defaultValue);
}

double ReadRegistryDouble(HKEY root, const WCHAR* subkey, const WCHAR* value, double defaultValue)
{
    return ReadFixed(root, subkey, value, defaultValue);
}

DWORD QueryDword(HKEY key, const WCHAR* value, DWORD defaultValue)
{
    QueryFixed(key, value, &defaultValue);
    return defaultValue;
}

double QueryDouble(HKEY key, const WCHAR* value, double defaultValue)
{
    QueryFixed(key, value, &defaultValue);
    return defaultValue;
}

BOOL WriteRegistryDword(HKEY root, const WCHAR* subkey, const WCHAR* value, DWORD number)
{
    return WriteValue(root, subkey, value, REG_DWORD, &number, sizeof(number), true);
}

BOOL WriteRegistryQword(HKEY root, const WCHAR* subkey, const WCHAR* value, ULONGLONG number)
{
    return WriteValue(root, subkey, value, REG_BINARY, &number, sizeof(number), true);
}

BOOL WriteRegistryString(HKEY root, const WCHAR* subkey, const WCHAR* value, const WCHAR* text)
{
    if (!text) {
        return FALSE;
    }
    return WriteValue(root, subkey, value, REG_SZ, text,
                      static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR)), false);
}

DWORD MigrateRegistryDword(HKEY key, const WCHAR* newName, const WCHAR* oldName, HKEY root,
                           const WCHAR* subkey, DWORD defaultValue)
{
    DWORD current = 0, old = 0;
    bool hasNew = QueryFixed(key, newName, &current);
    bool hasOld = QueryFixed(key, oldName, &old);
    if (hasOld && !hasNew) {
        WriteRegistryDword(root, subkey, newName, old);
        current = old;
        hasNew = true;
    }
    if (hasOld) {
        HKEY writable = nullptr;
        if (RegOpenKeyExW(root, subkey, 0, KEY_SET_VALUE, &writable) == ERROR_SUCCESS) {
            RegDeleteValueW(writable, oldName);
            RegCloseKey(writable);
        }
    }
    return hasNew ? current : defaultValue;
}

HRESULT DeleteRegistryTreeBoth(const WCHAR* subkey)
{
    HRESULT machine = DeleteRegistryTree(HKEY_LOCAL_MACHINE, subkey);
    HRESULT user = DeleteRegistryTree(HKEY_CURRENT_USER, subkey);
    return FAILED(machine) ? machine : user;
}

HRESULT DeleteClassesTree(const WCHAR* subkey)
{
    return DeleteRegistryTree(HKEY_CLASSES_ROOT, subkey);
}
