// Fixed tables of the engines: output subtypes by codec and colour formats by SDK FourCC. Constant data; any
// thread.
#pragma once

#include <windows.h>

#include <cstdint>

const GUID* GetCodecSubtype(uint32_t codec, uint16_t profile, uint32_t variant);

const GUID* GetColorFormatSubtype(uint32_t fourcc);
uint32_t GetColorFormatCompression(uint32_t fourcc);
uint16_t GetColorFormatBits(uint32_t fourcc);
