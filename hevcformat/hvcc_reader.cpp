// Reading the HEVC decoder configuration record back into Annex B form.
#include <vfwmsgs.h>

#include "hevcformat/byte_order.h"
#include "hevcformat/hvcc.h"

namespace {

constexpr BYTE START_CODE[4] = {0, 0, 0, 1};

}  // namespace

// A failure part way leaves the fields and units read so far in the object, so HvcCToAnnexB parses
// into a local one and copies the units out only on success.
HRESULT HvcCInfo::ParseHvcC(const BYTE* first, const BYTE* end)
{
    nalUnits.Reset();
    if (!first || !end || end < first)
        return E_POINTER;

    const BYTE* record = first;
    auto size = static_cast<size_t>(end - first);
    // The tag is searched for in the whole range, and without it the range is taken as a bare
    // record. The box size sits in the four bytes before the tag and counts its own header, so a
    // box size of 100 leaves a record of 92 bytes.
    if (const BYTE* tag = FindTag(first, end, MakeTag('h', 'v', 'c', 'C'))) {
        if (tag - first < 4)
            return VFW_E_INVALID_MEDIA_TYPE;
        const BYTE* box = tag - 4;
        const uint32_t boxSize = ReadUInt32BE(box);
        if (boxSize < 9 || boxSize > static_cast<size_t>(end - box))
            return VFW_E_INVALID_MEDIA_TYPE;
        record = tag + 4;
        size = boxSize - HVCC_BOX_HEADER_SIZE;
    }
    if (size < HVCC_HEADER_SIZE)
        return E_FAIL;

    configurationVersion = record[0];
    general_profile_space = record[1] >> 6;
    general_tier_flag = (record[1] >> 5) & 1;
    general_profile_idc = record[1] & 0x1F;
    general_level_idc = record[12];
    nalLengthSize = static_cast<BYTE>((record[21] & 3) + 1);

    const int numOfArrays = record[22];
    size_t pos = HVCC_HEADER_SIZE;
    for (int i = 0; i < numOfArrays; ++i) {
        // Each check keeps pos at or below size, so this unsigned subtraction cannot wrap; the
        // first pass relies on the HVCC_HEADER_SIZE test above.
        if (size - pos < 3)
            return E_FAIL;
        // Skips the array's type byte, because the units are joined in record order whatever their
        // type.
        const uint32_t numNalus = ReadUInt16BE(record + pos + 1);
        pos += 3;
        for (uint32_t j = 0; j < numNalus; ++j) {
            HRESULT hr = nalUnits.Append(START_CODE, sizeof(START_CODE));
            if (FAILED(hr))
                return hr;
            if (size - pos < 2)
                return E_FAIL;
            const uint32_t nalUnitLength = ReadUInt16BE(record + pos);
            pos += 2;
            if (size - pos < nalUnitLength)
                return E_FAIL;
            if (FAILED(hr = nalUnits.Append(record + pos, static_cast<int>(nalUnitLength))))
                return hr;
            pos += nalUnitLength;
        }
    }
    return S_OK;
}

HRESULT HvcCToAnnexB(const BYTE* data, int length, CBuffer* out)
{
    if (!data || !out)
        return E_POINTER;
    if (length < 0)
        return VFW_E_INVALID_MEDIA_TYPE;
    HvcCInfo info;
    if (FAILED(info.ParseHvcC(data, data + length)))
        return VFW_E_INVALID_MEDIA_TYPE;
    return out->SetData(info.nalUnits.GetData(), info.nalUnits.GetSize());
}
