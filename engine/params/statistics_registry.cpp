#include "engine/params/statistics_registry.h"

#include <windows.h>

int WriteRegistryDword(const wchar_t* name, uint32_t value, const wchar_t* subkey)
{
    if (!name || !subkey) {
        return -2;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return -1;
    }
    const DWORD data = value;
    const LONG result =
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : -1;
}

int ReadRegistryDword(const wchar_t* name, uint32_t* pValue, const wchar_t* subkey)
{
    if (!name || !pValue || !subkey) {
        return -2;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return -1;
    }
    DWORD size = sizeof(*pValue);
    const LONG result = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(pValue), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : -1;
}

const wchar_t* GetStatisticsRegistryKey()
{
    return nullptr;
}

int WriteStatisticValue(const wchar_t* name, const uint16_t* pValue)
{
    return WriteRegistryDword(name, *pValue, GetStatisticsRegistryKey());
}

int WriteStatisticValue(const wchar_t* name, const uint32_t* pValue)
{
    return WriteRegistryDword(name, *pValue, GetStatisticsRegistryKey());
}

int WriteStatisticValue(const wchar_t* name, const int32_t* pValue)
{
    return WriteRegistryDword(name, static_cast<uint32_t>(*pValue), GetStatisticsRegistryKey());
}

int WriteStatisticValue(const wchar_t* name, const uint8_t* pValue)
{
    return WriteRegistryDword(name, *pValue, GetStatisticsRegistryKey());
}
