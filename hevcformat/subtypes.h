// The names under which H.265 video reaches a media type: the Annex B forms h265 and H265, and the
// length-prefixed forms hvc1, HVC1, hev1 and HEV1, each as a FourCC subtype or in the form whose last twelve
// bytes spell "ISOMEDIATYPE". Letter case matters. Pure functions; any thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/media/guids.h"

constexpr uint32_t FOURCC_hvc1 = MakeFourcc('h', 'v', 'c', '1');
constexpr uint32_t FOURCC_HVC1 = MakeFourcc('H', 'V', 'C', '1');
constexpr uint32_t FOURCC_hev1 = MakeFourcc('h', 'e', 'v', '1');
constexpr uint32_t FOURCC_HEV1 = MakeFourcc('H', 'E', 'V', '1');
constexpr uint32_t FOURCC_h265 = MakeFourcc('h', '2', '6', '5');
constexpr uint32_t FOURCC_H265 = MakeFourcc('H', '2', '6', '5');

// {XXXXXXXX-5349-4D4F-4544-494154595045}
GUID IsoMediaSubtype(uint32_t fourcc);

BOOL IsMp4HevcFourCC(uint32_t fourcc);       // hvc1, HVC1, hev1, HEV1
BOOL IsH265FourCC(uint32_t fourcc);          // H265, h265
BOOL IsMp4HevcSubtype(const GUID* subtype);  // the hvc1, HVC1, hev1 and HEV1 subtypes in both forms
BOOL IsHev1Subtype(const GUID* subtype);     // the hev1 and HEV1 subtypes in both forms
BOOL IsH265Subtype(const GUID* subtype);     // the h265 and H265 FourCC subtypes
