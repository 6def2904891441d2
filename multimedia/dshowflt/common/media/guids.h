// Identifiers of media types: the system family's own, and FOURCC subtypes that not every SDK's headers name.
#pragma once

#include <windows.h>

#include <dshow.h>

// The four characters of a FOURCC code, first character in the low byte.
constexpr DWORD MakeFourcc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

// The same from its text, such as "NV12".
constexpr DWORD MakeFourcc(const char (&code)[5])
{
    return MakeFourcc(code[0], code[1], code[2], code[3]);
}

// The subtype of a FOURCC code: the code, then the tail 0000-0010-8000-00AA00389B71.
constexpr GUID FourccSubtype(DWORD fourcc)
{
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The system family's grey video: "KGRY" in biCompression.
inline constexpr DWORD FOURCC_KGRY = MakeFourcc('K', 'G', 'R', 'Y');

inline constexpr GUID KSUBTYPE_KGRY = FourccSubtype(FOURCC_KGRY);
inline constexpr GUID KSUBTYPE_I420 = FourccSubtype(MakeFourcc('I', '4', '2', '0'));
inline constexpr GUID KSUBTYPE_IYUV = FourccSubtype(MakeFourcc('I', 'Y', 'U', 'V'));
inline constexpr GUID KSUBTYPE_YV12 = FourccSubtype(MakeFourcc('Y', 'V', '1', '2'));
inline constexpr GUID KSUBTYPE_NV12 = FourccSubtype(MakeFourcc('N', 'V', '1', '2'));
inline constexpr GUID KSUBTYPE_YUY2 = FourccSubtype(MakeFourcc('Y', 'U', 'Y', '2'));
inline constexpr GUID KSUBTYPE_UYVY = FourccSubtype(MakeFourcc('U', 'Y', 'V', 'Y'));
inline constexpr GUID KSUBTYPE_YVYU = FourccSubtype(MakeFourcc('Y', 'V', 'Y', 'U'));
inline constexpr GUID KSUBTYPE_YUYV = FourccSubtype(MakeFourcc('Y', 'U', 'Y', 'V'));
inline constexpr GUID KSUBTYPE_IYU1 = FourccSubtype(MakeFourcc('I', 'Y', 'U', '1'));
inline constexpr GUID KSUBTYPE_IYU2 = FourccSubtype(MakeFourcc('I', 'Y', 'U', '2'));
inline constexpr GUID KSUBTYPE_Y41P = FourccSubtype(MakeFourcc('Y', '4', '1', 'P'));
inline constexpr GUID KSUBTYPE_YVU9 = FourccSubtype(MakeFourcc('Y', 'V', 'U', '9'));
inline constexpr GUID KSUBTYPE_IY41 = FourccSubtype(MakeFourcc('I', 'Y', '4', '1'));
inline constexpr GUID KSUBTYPE_IUYV = FourccSubtype(MakeFourcc('I', 'U', 'Y', 'V'));
inline constexpr GUID KSUBTYPE_V210 = FourccSubtype(MakeFourcc('V', '2', '1', '0'));
inline constexpr GUID KSUBTYPE_v210 = FourccSubtype(MakeFourcc('v', '2', '1', '0'));
inline constexpr GUID KSUBTYPE_Y800 = FourccSubtype(MakeFourcc('Y', '8', '0', '0'));
inline constexpr GUID KSUBTYPE_P010 = FourccSubtype(MakeFourcc('P', '0', '1', '0'));

// The grey video format: a VIDEOINFOHEADER followed by further data, 144 bytes at the least.
inline constexpr GUID FORMAT_KGRYVideoInfo = {
    0x6b677279, 0x5a3e, 0x4c1d, {0x9f, 0x27, 0x41, 0x8e, 0x0b, 0x6c, 0xd3, 0x52}};
// The system family's own major type and its UDP stream subtype.
inline constexpr GUID MEDIATYPE_KMRT = {
    0x6b6d7274, 0x1f0c, 0x4b8a, {0xa6, 0x3d, 0x92, 0x5e, 0x70, 0x14, 0xc8, 0x2b}};
inline constexpr GUID MEDIASUBTYPE_UDPStream = {
    0x75647073, 0x3b21, 0x4e6f, {0x8d, 0x40, 0x1c, 0xa9, 0x57, 0x6e, 0x23, 0xf8}};
