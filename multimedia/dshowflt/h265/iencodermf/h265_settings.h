// The settings block's defaults, its ranges and its two stored forms: the per-user registry value and the
// host's stream. Pure functions over the block; the settings object serialises their use.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "engine/host/encoder_interfaces.h"

constexpr wchar_t H265_SETTINGS_KEY[] = L"SOFTWARE\\KOVA Technologies, Inc.\\DShow\\Codecs\\KEncH265";
constexpr wchar_t H265_SETTINGS_VALUE[] = L"H265 Settings";

constexpr long MIN_QUALITY_FACTOR = 1;
constexpr long MAX_QUALITY_FACTOR = 51;
constexpr long MAX_IFRAME_INTERVAL_PFRAMES = 61;
constexpr long MAX_IFRAME_INTERVAL_FRAMES = 243;
constexpr long MAX_PFRAME_INTERVAL = 4;
constexpr unsigned long MIN_BIT_RATE = 500;
constexpr unsigned long MAX_BIT_RATE = 800000000;

// The stream holds the version text, a byte count and eleven words.
constexpr ULONG SETTINGS_VERSION_TEXT_SIZE = 24;
constexpr ULONG SETTINGS_STREAM_COUNT = 44;
constexpr ULONG SETTINGS_STREAM_SIZE = 72;
constexpr DWORD SETTINGS_SOFTWARE_VERSION = 1;

H265EncoderSettings DefaultH265Settings();

// Whether two blocks hold the same 64 bytes, as the registry stores them: the frame rate compares by its
// bits, so -0 and 0 differ and a NaN equals itself.
bool SameH265SettingsBytes(const H265EncoderSettings& a, const H265EncoderSettings& b);

// The block as the encoder and the page use it: a stored value that no property could have set counts as
// its default, an output format outside the three as automatic.
H265EncoderSettings EffectiveH265Settings(const H265EncoderSettings& stored);

// Reads the registry value into *pSettings when it is a 64-byte binary value; anything else leaves it alone.
// The key is created when it is missing. Fails only when the key can be neither opened nor created.
HRESULT ReadH265SettingsFromRegistry(H265EncoderSettings* pSettings);
// The registry's failure is returned.
HRESULT WriteH265SettingsToRegistry(const H265EncoderSettings& settings);

// The stream layout after the version text: the count, words 2 to 10, a zero, word 14.
HRESULT WriteH265SettingsToStream(IStream* pStream, const H265EncoderSettings& settings);
// A count below 44 leaves the settings as they are (S_OK). A stream that ends early fails and changes
// nothing.
HRESULT ReadH265SettingsFromStream(IStream* pStream, H265EncoderSettings* pSettings);
