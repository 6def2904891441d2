// Fixed tables of the engines: output subtypes by codec, colour formats by SDK FourCC, per-user DWORD values
// in the registry, and SDK times back to reference times. Constant data; any thread.
#pragma once

#include <windows.h>

#include <cstdint>

const GUID* GetCodecSubtype(uint32_t codec, uint16_t profile, uint32_t variant);

const GUID* GetColorFormatSubtype(uint32_t fourcc);
uint32_t GetColorFormatCompression(uint32_t fourcc);
uint16_t GetColorFormatBits(uint32_t fourcc);

int WriteRegistryDword(const wchar_t* name, uint32_t value, const wchar_t* subkey);
int ReadRegistryDword(const wchar_t* name, uint32_t* pValue, const wchar_t* subkey);

// The statistics writers; the key provider names no key in this system, so they write nothing.
const wchar_t* GetStatisticsRegistryKey();
int WriteStatisticValue(const wchar_t* name, const uint16_t* pValue);
int WriteStatisticValue(const wchar_t* name, const uint32_t* pValue);
int WriteStatisticValue(const wchar_t* name, const int32_t* pValue);
int WriteStatisticValue(const wchar_t* name, const uint8_t* pValue);

// 90 kHz to 100 ns; the SDK's -1 (no time stamp) becomes -10,000,000.
int64_t MfxTimeToReferenceTime(int64_t time);
