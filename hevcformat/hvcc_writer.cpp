// Writing the HEVC decoder configuration record.
#include <cstring>
#include <memory>
#include <new>

#include "hevcformat/byte_order.h"
#include "hevcformat/hvcc.h"
#include "hevcformat/mini_parser.h"
#include "hevcformat/nal_units.h"

using namespace hevc;

namespace {

constexpr int NUM_OF_ARRAYS_OFFSET = 22;
constexpr BYTE ARRAY_COMPLETENESS = 0x80;
constexpr int MAX_NAL_UNIT_LENGTH = 0xFFFF;  // nalUnitLength and numNalus are 16-bit fields

// Profile, tier and level come from the VPS, the sample format from the SPS. All 23 bytes are
// assigned here, so nothing depends on what the buffer held before.
void WriteHeader(BYTE* record, const CMiniParserH265& parser)
{
    const ProfileTierLevel& ptl = parser.Vps().profile_tier_level;
    const SequenceParameterSet& sps = parser.Sps();
    record[0] = 1;  // configurationVersion
    // Profile space 0, tier 1 and profile 2 give 0x22, which ParseHvcC splits again with the same
    // shifts.
    record[1] = static_cast<BYTE>(ptl.general_profile_space << 6 | (ptl.general_tier_flag & 1) << 5 |
                                  (ptl.general_profile_idc & 0x1F));
    WriteUInt32BE(record + 2, ptl.general_profile_compatibility_flags);
    BYTE constraints = 0;
    if (ptl.general_source_flags & ProfileTierLevel::PROGRESSIVE_SOURCE)
        constraints |= 0x80;
    if (ptl.general_source_flags & ProfileTierLevel::INTERLACED_SOURCE)
        constraints |= 0x40;
    if (ptl.general_source_flags & ProfileTierLevel::NON_PACKED_CONSTRAINT)
        constraints |= 0x20;
    if (ptl.general_source_flags & ProfileTierLevel::FRAME_ONLY_CONSTRAINT)
        constraints |= 0x10;
    record[6] = constraints;
    memset(record + 7, 0, 5);  // the further constraint flags are not kept
    record[12] = ptl.general_level_idc;
    const VuiParameters& vui = sps.vui_parameters;
    const uint32_t min_spatial_segmentation_idc =
        sps.vui_parameters_present_flag && vui.bitstream_restriction_flag ? vui.min_spatial_segmentation_idc
                                                                          : 0;
    // The top four bits are reserved and set to ones, as are the upper bits of the next four
    // bytes; chroma_format_idc 1, for example, is stored as 0xFD.
    WriteUInt16BE(record + 13, 0xF000 | min_spatial_segmentation_idc);
    record[15] = 0xFC;  // parallelismType 0
    record[16] = static_cast<BYTE>(0xFC | sps.chroma_format_idc);
    record[17] = static_cast<BYTE>(0xF8 | sps.bit_depth_luma_minus8);
    record[18] = static_cast<BYTE>(0xF8 | sps.bit_depth_chroma_minus8);
    WriteUInt16BE(record + 19, 0);  // avgFrameRate
    // constantFrameRate 0, numTemporalLayers 0, temporalIdNested, lengthSizeMinusOne 3
    record[21] = static_cast<BYTE>((sps.sps_temporal_id_nesting_flag & 1) << 2 | 3);
    // AppendHvcCNalArray counts this up, so it must start at zero.
    record[NUM_OF_ARRAYS_OFFSET] = 0;
}

}  // namespace

// At least three bytes must follow the start code before the end of the data, otherwise the search
// stops with null. It resumes behind the two-byte NAL header of a unit of another type.
const BYTE* FindNalUnitOfType(const BYTE* data, int length, int nalType)
{
    if (!data || length <= 0)
        return nullptr;
    const BYTE* const end = data + length;
    const BYTE* p = data;
    for (;;) {
        const BYTE* unit = FindStartCode(p, static_cast<int>(end - p));
        if (!unit || end - (unit - 3) <= 5)
            return nullptr;
        if (((unit[0] >> 1) & 0x3F) == nalType)
            return unit;
        p = unit + 2;
        if (end - p < 5)
            return nullptr;
    }
}

HRESULT AppendHvcCNalArray(CBuffer* out, int nalType, const BYTE* data, int length, BOOL notComplete)
{
    const BYTE* unit = FindNalUnitOfType(data, length, nalType);
    if (!unit)
        return S_OK;
    if (!out || out->GetSize() < HVCC_HEADER_SIZE)
        return E_INVALIDARG;
    // The offset counts from the start of the buffer, so the arrays must be appended while the
    // record is still bare; the box header goes in front afterwards. A later failure leaves this
    // count raised and the array partly written, so the caller must discard out.
    ++out->GetData()[NUM_OF_ARRAYS_OFFSET];

    const bool parameterSet = nalType == NAL_VPS || nalType == NAL_SPS || nalType == NAL_PPS;
    // A complete VPS array (type 32) starts with 0xA0, a prefix SEI array (type 39) with 0x27. The
    // two zero bytes are the unit count, raised once for each unit below.
    const BYTE arrayHeader[3] = {
        static_cast<BYTE>((parameterSet && !notComplete ? ARRAY_COMPLETENESS : 0) | (nalType & 0x3F)), 0, 0};
    // Kept as an offset and turned into a pointer again on each pass, because an Append that grows
    // the buffer may move its bytes.
    const int numNalusOffset = out->GetSize() + 1;
    HRESULT hr = out->Append(arrayHeader, sizeof(arrayHeader));
    if (FAILED(hr))
        return hr;

    const BYTE* const end = data + length;
    while (unit) {
        const BYTE* next = nullptr;
        const BYTE* unitEnd = FindUnitEnd(unit + 1, end, &next);
        const int64_t unitLength = unitEnd - unit;
        BYTE* numNalus = out->GetData() + numNalusOffset;
        const uint32_t count = ReadUInt16BE(numNalus);
        // A longer unit or a further one could not be described by the 16-bit fields.
        if (unitLength > MAX_NAL_UNIT_LENGTH || count == 0xFFFF)
            return E_INVALIDARG;
        WriteUInt16BE(numNalus, count + 1);
        BYTE lengthField[2];
        WriteUInt16BE(lengthField, static_cast<uint32_t>(unitLength));
        if (FAILED(hr = out->Append(lengthField, 2)) ||
            FAILED(hr = out->Append(unit, static_cast<int>(unitLength))))
            return hr;
        // Searching on from inside this unit finds later units of the type even when others lie
        // between them, so scattered units end up in one array in stream order.
        const BYTE* after = unit + 2;
        unit = after < end ? FindNalUnitOfType(after, static_cast<int>(end - after), nalType) : nullptr;
    }
    return S_OK;
}

HRESULT BuildHvcC(const BYTE* data, int length, CBuffer* out, eHEVCSTREAMKIND kind)
{
    if (!data || !out)
        return E_POINTER;
    std::unique_ptr<CMiniParserH265> parser(new (std::nothrow) CMiniParserH265());
    if (!parser)
        return E_OUTOFMEMORY;
    // Runs before out is touched, so data without all three parameter sets leaves the caller's
    // buffer as it was. After this out is overwritten while data is still being read, so data must
    // not point into out.
    if (parser->ParseParameterSets(nullptr, data, length) != 0)
        return E_INVALIDARG;

    HRESULT hr = out->SetData(nullptr, HVCC_HEADER_SIZE);
    if (FAILED(hr))
        return hr;
    WriteHeader(out->GetData(), *parser);

    // The hev1 forms allow further parameter sets in the stream, so their arrays must not claim to
    // be complete.
    const BOOL notComplete = kind == HEVCSTREAM_HEV1_ISO || kind == HEVCSTREAM_HEV1;
    // This is the order of the arrays in the record; a stream without prefix SEI units simply gets
    // three arrays.
    for (const int type : {NAL_VPS, NAL_SPS, NAL_PPS, NAL_PREFIX_SEI}) {
        if (FAILED(hr = AppendHvcCNalArray(out, type, data, length, notComplete)))
            return hr;
    }

    if (kind == HEVCSTREAM_HVC1_ISO || kind == HEVCSTREAM_HEV1_ISO) {
        const int recordLength = out->GetSize();
        BYTE box[HVCC_BOX_HEADER_SIZE];
        WriteUInt32BE(box, static_cast<uint32_t>(recordLength + HVCC_BOX_HEADER_SIZE));
        WriteUInt32BE(box + 4, MakeTag('h', 'v', 'c', 'C'));
        // Appending the box header at the end only makes room for eight more bytes; its content is
        // put in front below. A 100-byte record gets box size 108 and moves from bytes 0 to 99 to
        // bytes 8 to 107, an overlap that needs memmove.
        if (FAILED(hr = out->Append(box, HVCC_BOX_HEADER_SIZE)))
            return hr;
        BYTE* p = out->GetData();
        memmove(p + HVCC_BOX_HEADER_SIZE, p, static_cast<size_t>(recordLength));
        memcpy(p, box, HVCC_BOX_HEADER_SIZE);
    }
    return S_OK;
}
