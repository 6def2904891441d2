// The identifiers of the library's classes, its type library and its automation interface, one fixed GUID
// each, used alike by registration, the property pages' list, persistence and the type library's source;
// and the three output subtypes that the transform registers and offers.
#pragma once

#include <windows.h>

#include "common/media/guids.h"

// {3c1e5a50-8d27-4b6e-a1f3-52c9e07b6d10}: the transform, and the type library's coclass.
inline constexpr CLSID CLSID_KMMFH265Encoder = {
    0x3c1e5a50, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};
// {3c1e5a51-8d27-4b6e-a1f3-52c9e07b6d10}: the settings page.
inline constexpr CLSID CLSID_KMMFH265EncoderProperties = {
    0x3c1e5a51, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};
// {3c1e5a52-8d27-4b6e-a1f3-52c9e07b6d10}: the About page.
inline constexpr CLSID CLSID_KMMFH265EncoderAbout = {
    0x3c1e5a52, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};
// {3c1e5a4f-8d27-4b6e-a1f3-52c9e07b6d10}
inline constexpr GUID LIBID_KMMFH265EncoderLib = {
    0x3c1e5a4f, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};

// The Annex B and the length-prefixed output, the latter also in the form whose last twelve bytes spell
// "ISOMEDIATYPE".
inline constexpr GUID KSUBTYPE_H265 = FourccSubtype(MakeFourcc('h', '2', '6', '5'));
inline constexpr GUID KSUBTYPE_HVC1 = FourccSubtype(MakeFourcc('h', 'v', 'c', '1'));
inline constexpr GUID KSUBTYPE_HVC1_ISO = {
    0x31637668, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}};
