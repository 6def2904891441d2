// Registry helpers for DirectShow filters: media-type and file-extension registration, numbered value lists,
// typed values and their migration. Windows only. Registry errors come back by the HRESULT_FROM_WIN32 rule.
#pragma once

#include <windows.h>

HRESULT RegisterMediaTypeUsage(REFGUID majorType, REFGUID subtype, REFCLSID sourceFilter, HKEY* pKey);
HRESULT UnregisterMediaTypeUsage(REFGUID majorType, REFGUID subtype);
HRESULT OpenMediaTypeKey(REFGUID majorType, REFGUID subtype, HKEY* pKey);
BOOL SetSourceFilterValue(const WCHAR* subkey, REFCLSID sourceFilter);
HRESULT RegisterProgId(const WCHAR* subkey, REFCLSID clsid);

struct FILE_EXTENSION_RECORD {
    const WCHAR* extension;  // ".xyz"
    const WCHAR* description;
    const WCHAR* muiDescription;
    const WCHAR* typeListEntry;
};
HRESULT RegisterFileExtensions(HKEY root, int count, const FILE_EXTENSION_RECORD* records, REFGUID majorType,
                               REFGUID subtype, REFCLSID sourceFilter);
// Deletes every string value that contains one of the names or is contained in one.
HRESULT RemoveExtensionValues(HKEY key, const WCHAR* const* names, int count);

// A list of string values named "0", "1", ...
HRESULT AddNumberedValue(HKEY key, const WCHAR* text);
HRESULT RemoveNumberedValue(HKEY key, const WCHAR* text);
BOOL FindNumberedValue(HKEY key, const WCHAR* text, int length, int* pIndex);

DWORD ReadRegistryDword(HKEY root, const WCHAR* subkey, const WCHAR* value, DWORD defaultValue);
double ReadRegistryDouble(HKEY root, const WCHAR* subkey, const WCHAR* value, double defaultValue);
DWORD QueryDword(HKEY key, const WCHAR* value, DWORD defaultValue);
double QueryDouble(HKEY key, const WCHAR* value, double defaultValue);
BOOL WriteRegistryDword(HKEY root, const WCHAR* subkey, const WCHAR* value, DWORD number);
BOOL WriteRegistryQword(HKEY root, const WCHAR* subkey, const WCHAR* value, ULONGLONG number);
BOOL WriteRegistryString(HKEY root, const WCHAR* subkey, const WCHAR* value, const WCHAR* text);
// The DWORD under the new name, moved there from the old name when only that exists.
DWORD MigrateRegistryDword(HKEY key, const WCHAR* newName, const WCHAR* oldName, HKEY root,
                           const WCHAR* subkey, DWORD defaultValue);

HRESULT DeleteRegistryTreeBoth(const WCHAR* subkey);
HRESULT DeleteClassesTree(const WCHAR* subkey);
