// Classifying slices and access units by their first slice segment header.
#include "hevcformat/mini_parser.h"
#include "hevcformat/nal_units.h"
#include "hevcformat/parameter_set_syntax.h"

using namespace hevc;

// Both callers check that length is at least 5 first; below 2 the size_t cast of length - 2 would
// wrap to a huge reader size. The two bytes skipped are the NAL header, and the SPS and PPS used
// are the last ones this object parsed.
bool CMiniParserH265::ParseSliceStart(const BYTE* unit, int length, SliceHeaderStart& header) const
{
    const int type = NalUnitType(unit);
    if (type > 31)
        return false;  // not a slice segment
    header = {};
    CBitReader reader(unit + 2, static_cast<size_t>(length - 2));
    ParseSliceHeaderStart(reader, static_cast<uint8_t>(type), m_Sps, m_Pps, header);
    return true;
}

int CMiniParserH265::GetSliceFrameType(const BYTE* unit, int length) const
{
    SliceHeaderStart header;
    if (!unit || length <= 4 || !ParseSliceStart(unit, length, header))
        return FRAME_TYPE_UNKNOWN;
    if (!header.first_slice_segment_in_pic_flag)
        return FRAME_TYPE_B;
    switch (header.slice_type) {  // 7.4.7.1
    case 0: return FRAME_TYPE_B;
    case 1: return FRAME_TYPE_P;
    case 2: return FRAME_TYPE_I;
    default: return FRAME_TYPE_UNKNOWN;
    }
}

int CMiniParserH265::GetAccessUnitFrameType(const BYTE* data, int length) const
{
    if (!data || length < 4)
        return FRAME_TYPE_UNKNOWN;
    // The leading zeros may be longer than a three-byte start code needs: 00 00 00 01 gives zeros
    // = 3, so the first unit begins at offset 4.
    int zeros = 0;
    while (zeros < length && data[zeros] == 0)
        ++zeros;
    if (zeros < 2 || zeros + 1 >= length || data[zeros] != 1)
        return FRAME_TYPE_UNKNOWN;

    const BYTE* const end = data + length;
    const BYTE* unit = data + zeros + 1;
    for (;;) {
        const BYTE* next = nullptr;
        const BYTE* unitEnd = FindUnitEnd(unit, end, &next);
        const int type = NalUnitType(unit);
        if (type == NAL_IDR_W_RADL || type == NAL_IDR_N_LP || type == NAL_VPS)
            return FRAME_TYPE_I;
        // The last unit goes to GetSliceFrameType whatever its type, which ends the loop; a type
        // above 31 there gives FRAME_TYPE_UNKNOWN.
        if (type <= 9 || !next)
            return GetSliceFrameType(unit, static_cast<int>(unitEnd - unit));
        unit = next;
    }
}

// Callers should compare with 1, since FRAME_TYPE_UNKNOWN is 6 and also nonzero.
int CMiniParserH265::IsFirstSliceInPicture(const BYTE* unit, int length) const
{
    SliceHeaderStart header;
    if (!unit || length < 5)
        return 0;
    if (!ParseSliceStart(unit, length, header))
        return FRAME_TYPE_UNKNOWN;
    return header.first_slice_segment_in_pic_flag;
}
