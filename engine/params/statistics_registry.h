// Per-user DWORD values in the registry, and the engines' statistics values written through them under the
// key that the key provider names. The provider names no key in this system, so the statistics writers write
// nothing. Any thread.
#pragma once

#include <cstdint>

// 0 when written or read; -2 for a null argument; -1 when the key cannot be opened or the value not set or
// read.
int WriteRegistryDword(const wchar_t* name, uint32_t value, const wchar_t* subkey);
int ReadRegistryDword(const wchar_t* name, uint32_t* pValue, const wchar_t* subkey);

const wchar_t* GetStatisticsRegistryKey();
int WriteStatisticValue(const wchar_t* name, const uint16_t* pValue);
int WriteStatisticValue(const wchar_t* name, const uint32_t* pValue);
int WriteStatisticValue(const wchar_t* name, const int32_t* pValue);
int WriteStatisticValue(const wchar_t* name, const uint8_t* pValue);
