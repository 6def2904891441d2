// The HEVC decoder configuration record of ISO/IEC 14496-15 (box type hvcC): written from the Annex B VPS,
// SPS and PPS of a stream, and read back into Annex B form. eHEVCSTREAMKIND names the five stream forms
// between which an H.265 output type chooses. Any thread; each call works on its own data.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/buffer/buffer.h"

enum eHEVCSTREAMKIND : int32_t {
    HEVCSTREAM_HVC1_ISO = 0,  // hvc1, "ISOMEDIATYPE" subtype, record inside its hvcC box
    HEVCSTREAM_HVC1 = 1,      // hvc1 FourCC subtype, bare record
    HEVCSTREAM_HEV1_ISO = 2,  // hev1, "ISOMEDIATYPE" subtype, boxed; parameter sets may also travel in-band
    HEVCSTREAM_HEV1 = 3,      // hev1 FourCC subtype, bare record
    HEVCSTREAM_H265 = 4,      // h265 FourCC subtype, Annex B parameter sets
};

// The record's fixed part, before its arrays.
constexpr int HVCC_HEADER_SIZE = 23;
constexpr int HVCC_BOX_HEADER_SIZE = 8;

// Writes the record of the VPS, SPS and PPS (and prefix SEI units) in the Annex B data into out, boxed for
// the two "ISOMEDIATYPE" kinds. E_INVALIDARG when the three parameter sets are not all there or a unit or a
// count does not fit the record's fields; out is then untouched when the parameter sets are missing.
HRESULT BuildHvcC(const BYTE* data, int length, CBuffer* out, eHEVCSTREAMKIND kind);

// Appends the array of every unit of one type to the record in out; nothing when there is none.
HRESULT AppendHvcCNalArray(CBuffer* out, int nalType, const BYTE* data, int length, BOOL notComplete);

// The NAL header of the first unit of that type in Annex B data, or null.
const BYTE* FindNalUnitOfType(const BYTE* data, int length, int nalType);

// What the reader takes from a record.
struct HvcCInfo {
    BYTE nalLengthSize = 4;
    BYTE configurationVersion = 0xFF;  // 0xFF until a record is read
    BYTE general_profile_space = 0;
    BYTE general_tier_flag = 0;
    BYTE general_profile_idc = 0;
    BYTE general_level_idc = 0;
    CBuffer nalUnits;  // every unit of every array behind 00 00 00 01, in record order

    // Reads a record that stands bare or inside its hvcC box in [first, end).
    HRESULT ParseHvcC(const BYTE* first, const BYTE* end);
};

// The record's units as Annex B bytes; VFW_E_INVALID_MEDIA_TYPE for any fault of the record.
HRESULT HvcCToAnnexB(const BYTE* data, int length, CBuffer* out);
