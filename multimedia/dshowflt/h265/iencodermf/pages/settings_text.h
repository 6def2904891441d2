// The settings page's lists and texts, apart from its window: the frame rates and output formats it offers,
// the group-of-pictures texts, and its reading of the bit-rate edit. Pure functions; any thread.
#pragma once

#include <windows.h>

#include <string>

// The frame-rate list: entry 0 is the input's rate (-1), then the rates in frames per second.
inline constexpr float FRAME_RATES[] = {
    -1.0f,           3, 4, 5, 7, 10, 12, 15, 18, 20, 22, 24000.0f / 1001, 24, 25, 30000.0f / 1001, 30,
    60000.0f / 1001, 60};
inline constexpr int FRAME_RATE_COUNT = sizeof(FRAME_RATES) / sizeof(FRAME_RATES[0]);

// The format list: each entry's OutputFormat and name.
struct FormatEntry {
    int id;
    const wchar_t* name;
};
inline constexpr FormatEntry FORMATS[] = {
    {0, L"Auto"}, {1, L"Main Profile (h265) / MPEG"}, {2, L"Main Profile (hvc1) / MP4"}};

// The name of an OutputFormat; empty for one outside the list.
const wchar_t* FormatName(int id);

// The group's length as the page shows it under the interval lists.
std::wstring GopText(int unit, int iFrameInterval, int pFrameInterval);
// The picture types of the first 40 pictures, for the help line of the interval lists.
std::wstring FramesLayoutText(int unit, int iFrameInterval, int pFrameInterval);
// The frame-rate list's entry for a rate: the largest listed rate not above it, 0 below 3.
int FrameRateIndex(float rate);
float FrameRateOfIndex(int index);
// The bit rate in bit/s that the edit's text (its first 30 characters) in kbit/s stands for; 0 when it lies
// outside the property's range.
int BitRateOfText(const wchar_t* text);
// Removes every character but the digits, in place; a minus sign in the first place stays. TRUE when it
// removed anything.
BOOL KeepOnlyDigits(wchar_t* text);
