/*
 * Writes and deletes the registry entries of a COM class and passes a transform's description on
 * to MFTRegister. Registering is a chain in which a step runs only if those before it succeeded,
 * and the first failure is returned; what was written by then stays. Registering and deleting
 * build the key's name with the same helper, so they meet at the same key.
 */
#include "platform/mf/registration.h"

#include <objbase.h>

#include <cwchar>

namespace {

HRESULT FromWin32(LONG error)
{
    return HRESULT_FROM_WIN32(static_cast<unsigned long>(error));
}

// "CLSID\{...}"
HRESULT ClassKeyName(REFCLSID clsid, wchar_t (&name)[64])
{
    // A GUID's text is 38 characters and a null, so 40 suffice; with the prefix the name takes 45
    // of its 64.
    wchar_t text[40];
    if (!StringFromGUID2(clsid, text, ARRAYSIZE(text)))
        return E_INVALIDARG;
    return std::swprintf(name, ARRAYSIZE(name), L"CLSID\\%ls", text) > 0 ? S_OK : E_FAIL;
}

// A registry key that is closed in every case.
class Key {
public:
    Key() = default;
    ~Key()
    {
        if (m_hKey)
            RegCloseKey(m_hKey);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // Opens the key if it exists, so registering again overwrites the values. Call it once per
    // object, which has room for one handle.
    HRESULT Create(HKEY parent, const wchar_t* name)
    {
        return FromWin32(RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                         nullptr, &m_hKey, nullptr));
    }

    HRESULT SetText(const wchar_t* valueName, const wchar_t* text)
    {
        // The registry wants the size in bytes with the closing null: "Both" counts as 10.
        const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
        return FromWin32(
            RegSetValueExW(m_hKey, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes));
    }

    HKEY get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

}  // namespace

HRESULT RegisterObject(HMODULE hModule, REFCLSID clsid, const wchar_t* name, const wchar_t* threadingModel)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(hModule, path, ARRAYSIZE(path));
    if (length == 0)
        return FromWin32(static_cast<LONG>(GetLastError()));
    // A path that does not fit is cut and reported with the buffer's full size, so this keeps a
    // cut path out of the registry.
    if (length >= ARRAYSIZE(path))
        return E_FAIL;

    wchar_t keyName[64];
    HRESULT hr = ClassKeyName(clsid, keyName);
    Key classKey, serverKey;
    if (SUCCEEDED(hr))
        hr = classKey.Create(HKEY_CLASSES_ROOT, keyName);
    if (SUCCEEDED(hr))
        hr = classKey.SetText(nullptr, name);
    if (SUCCEEDED(hr))
        hr = serverKey.Create(classKey.get(), L"InprocServer32");
    if (SUCCEEDED(hr))
        hr = serverKey.SetText(nullptr, path);
    if (SUCCEEDED(hr))
        hr = serverKey.SetText(L"ThreadingModel", threadingModel);
    return hr;
}

HRESULT UnregisterObject(REFCLSID clsid)
{
    wchar_t keyName[64];
    const HRESULT hr = ClassKeyName(clsid, keyName);
    return SUCCEEDED(hr) ? FromWin32(RegDeleteTreeW(HKEY_CLASSES_ROOT, keyName)) : hr;
}

HRESULT RegisterTransform(REFCLSID clsid, REFGUID category, const wchar_t* name,
                          std::span<const MFT_REGISTER_TYPE_INFO> inputs,
                          std::span<const MFT_REGISTER_TYPE_INFO> outputs)
{
    // The platform's declaration takes non-const pointers that it only reads.
    return MFTRegister(clsid, category, const_cast<LPWSTR>(name), 0, static_cast<UINT32>(inputs.size()),
                       const_cast<MFT_REGISTER_TYPE_INFO*>(inputs.data()),
                       static_cast<UINT32>(outputs.size()),
                       const_cast<MFT_REGISTER_TYPE_INFO*>(outputs.data()), nullptr);
}
