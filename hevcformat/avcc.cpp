/*
 * Builds an avcC box from H.264 NAL data and takes such a box apart again. For building,
 * DetectNalStreamFormat picks the form, FindUnit locates the first SPS and PPS, and WriteUnits
 * calls FindUnit again for the further units of each type. Parsing and the length-prefix
 * conversion write Annex B bytes into a buffer whose room they cannot check, so the caller must
 * size it beforehand.
 */
#include "hevcformat/avcc.h"

#include <cstring>
#include <new>

#include "common/buffer/startcode.h"
#include "hevcformat/byte_order.h"
#include "hevcformat/nal_units.h"

namespace {

constexpr int NAL_SPS_H264 = 7, NAL_PPS_H264 = 8;
constexpr int FORM_AVCC = 1, FORM_ANNEX_B = 2, FORM_LENGTH_PREFIXED = 3;
constexpr BYTE START_CODE[4] = {0, 0, 0, 1};

struct Unit {
    const BYTE* data = nullptr;
    int length = 0;
};

// The next unit of the type at or after `from`, in the data's own form.
Unit FindUnit(const BYTE* data, int length, int form, const BYTE* from, int type)
{
    const BYTE* const end = data + length;
    if (form == FORM_LENGTH_PREFIXED) {
        // Each prefix can be reached only through the one before it, so the walk starts at data,
        // and units that begin before from are passed over. In 00 02 67 42 00 01 68, a from at
        // byte 4 yields the unit at byte 6.
        for (const BYTE* p = data; end - p >= 2;) {
            const int unitLength = ReadUInt16BE(p);
            if (unitLength > end - (p + 2))
                break;
            // The test for a positive length comes before p[2], which may lie past the end for an
            // empty unit. The low five bits are the H.264 unit type: 0x67 gives 7, an SPS.
            if (p + 2 >= from && unitLength > 0 && (p[2] & 0x1F) == type)
                return {p + 2, unitLength};
            p += 2 + unitLength;
        }
        return {};
    }
    // Data in any form but length-prefixed, including an unrecognized one, is searched for start
    // codes.
    for (const BYTE* p = from; p < end;) {
        const BYTE* unit = FindStartCode(p, static_cast<int>(end - p));
        if (!unit)
            break;
        const BYTE* next = nullptr;
        const BYTE* unitEnd = hevc::FindUnitEnd(unit, end, &next);
        if ((unit[0] & 0x1F) == type)
            return {unit, static_cast<int>(unitEnd - unit)};
        p = unit + 1;
    }
    return {};
}

// The units of one type as avcC entries; false when a length does not fit its field or the room runs out.
bool WriteUnits(BYTE*& cursor, const BYTE* limit, const BYTE* data, int length, int form, Unit unit,
                BYTE* count, int maxCount)
{
    int written = 0;
    for (; unit.data; unit = FindUnit(data, length, form, unit.data + unit.length, unit.data[0] & 0x1F)) {
        // An entry needs two bytes for its length besides the unit, and its length field holds at
        // most 0xFFFF.
        if (unit.length > 0xFFFF || ++written > maxCount || limit - cursor < unit.length + 2)
            return false;
        WriteAvcCEntry(&cursor, unit.data, unit.length - 1);
    }
    *count = static_cast<BYTE>(*count | written);
    return true;
}

// An entry of the reader's arrays: the unit's length, a start code and the unit.
std::unique_ptr<BYTE[]> MakeEntry(const BYTE* unit, int length)
{
    std::unique_ptr<BYTE[]> entry(new (std::nothrow) BYTE[6 + static_cast<size_t>(length)]);
    if (entry) {
        // The stored length leaves out the start code: a 10-byte unit begins 00 0A 00 00 00 01 and
        // takes 16 bytes in all.
        WriteUInt16BE(entry.get(), static_cast<uint32_t>(length));
        memcpy(entry.get() + 2, START_CODE, 4);
        memcpy(entry.get() + 6, unit, static_cast<size_t>(length));
    }
    return entry;
}

}  // namespace

int DetectNalStreamFormat(const BYTE* data, int length)
{
    if (!data || length <= 3)
        return 0;
    if (FindTag(data, data + length, MakeTag('a', 'v', 'c', 'C')))
        return FORM_AVCC;
    // Start codes are tested before length prefixes, because the leading zeros of a start code
    // would also read as a length of 0.
    if ((data[0] == 0 && data[1] == 0 && data[2] == 1) ||
        (length > 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1))
        return FORM_ANNEX_B;
    const int first = ReadUInt16BE(data);
    // One plausible length proves little, so a second prefix must follow and fit as well. In 12
    // bytes with a first length of 4, six bytes are left and the second length may be at most 4. A
    // lone unit that fills the data gives 0.
    if (first + 2 < length) {
        const int left = length - (first + 2);
        if (left > 3 && ReadUInt16BE(data + first + 2) + 2 <= left)
            return FORM_LENGTH_PREFIXED;
    }
    return 0;
}

int WriteAvcCEntry(BYTE** ppCursor, const BYTE* unit, int n)
{
    BYTE* cursor = *ppCursor;
    WriteUInt16BE(cursor, static_cast<uint32_t>(n + 1));
    // n leaves out the header byte, so n + 1 bytes are copied: for a 10-byte unit n is 9, and the
    // cursor moves by 12.
    memcpy(cursor + 2, unit, static_cast<size_t>(n) + 1);
    *ppCursor = cursor + n + 3;
    return n + 3;
}

BOOL CAvcCBuilder::BuildAvcC(const BYTE* data, int length)
{
    m_Box.reset();
    m_BoxSize = 0;
    if (!data || length <= 8)
        return FALSE;
    const int form = DetectNalStreamFormat(data, length);
    const Unit sps = FindUnit(data, length, form, data, NAL_SPS_H264);
    const Unit pps = FindUnit(data, length, form, data, NAL_PPS_H264);
    // Bytes 1 to 3 of the SPS are copied into the box below, so it needs at least four.
    if (!sps.data || !pps.data || sps.length < 4)
        return FALSE;

    // The fixed fields take 14 bytes and the PPS count one. An entry's two length bytes are no
    // more than the prefix or start code its unit had in the data, so the entries fit in length.
    const size_t capacity = static_cast<size_t>(length) + 15;
    std::unique_ptr<BYTE[]> box(new (std::nothrow) BYTE[capacity]);
    if (!box)
        return FALSE;
    BYTE* const limit = box.get() + capacity;
    WriteUInt32BE(box.get() + 4, MakeTag('a', 'v', 'c', 'C'));
    box[8] = 1;  // configurationVersion
    box[9] = sps.data[1];
    box[10] = sps.data[2];
    box[11] = sps.data[3];
    box[12] = 0xFF;  // lengthSizeMinusOne 3
    // The upper three bits are ones, and WriteUnits ORs the number of SPS into the lower five: two
    // units give 0xE2.
    box[13] = 0xE0;
    BYTE* cursor = box.get() + 14;
    // The second test keeps room for the PPS count byte.
    if (!WriteUnits(cursor, limit, data, length, form, sps, &box[13], 0x1F) || cursor >= limit)
        return FALSE;
    // The memory from new is not initialized and WriteUnits ORs into the count, so it must be
    // zeroed first.
    BYTE* ppsCount = cursor++;
    *ppsCount = 0;
    if (!WriteUnits(cursor, limit, data, length, form, pps, ppsCount, 0xFF))
        return FALSE;
    // The size is known only now. The members are set after the last step that can fail, so a
    // failed build leaves a null box and size 0.
    m_BoxSize = static_cast<int>(cursor - box.get());
    WriteUInt32BE(box.get(), static_cast<uint32_t>(m_BoxSize));
    m_Box = std::move(box);
    return TRUE;
}

int AvcCInfo::ParseAvcC(const BYTE* first, const BYTE* end, BYTE* out)
{
    sequenceParameterSets.reset();
    pictureParameterSets.reset();
    numOfSequenceParameterSets = numOfPictureParameterSets = 0;
    if (!first || !end || !out || end < first)
        return 0;
    const BYTE* tag = FindTag(first, end, MakeTag('a', 'v', 'c', 'C'));
    // The tag is preceded by the 32-bit box size, so a tag in the first four bytes cannot belong
    // to a whole box.
    if (!tag || tag - first < 4)
        return 0;
    const uint32_t boxSize = ReadUInt32BE(tag - 4);
    if (boxSize > static_cast<size_t>(end - (tag - 4)))
        return 0;
    // A size of 8 or less leaves nothing behind the tag; the first readByte then fails and the
    // result is -1.
    const BYTE* const boxEnd = tag - 4 + boxSize;

    const BYTE* p = tag + 4;
    auto readByte = [&](BYTE& value) {
        if (p >= boxEnd)
            return false;
        value = *p++;
        return true;
    };
    BYTE lengthSize = 0, count = 0;
    // The bytes are read in box order straight into the fields, so after -1 the fields read so far
    // keep their new values.
    if (!readByte(configurationVersion) || !readByte(AVCProfileIndication) ||
        !readByte(profile_compatibility) || !readByte(AVCLevelIndication) || !readByte(lengthSize) ||
        !readByte(count))
        return -1;
    // The low two bits hold the size less one: 0xFF gives 4.
    nalLengthSize = static_cast<BYTE>((lengthSize & 3) + 1);

    BYTE* cursor = out;
    auto readUnits = [&](BYTE n, std::unique_ptr<std::unique_ptr<BYTE[]>[]>& entries) {
        entries.reset(new (std::nothrow) std::unique_ptr<BYTE[]>[n ? n : 1]);
        if (!entries)
            return false;
        for (int i = 0; i < n; ++i) {
            // The bytes left are compared before each step, so p never moves beyond boxEnd.
            if (boxEnd - p < 2)
                return false;
            const int unitLength = ReadUInt16BE(p);
            p += 2;
            if (boxEnd - p < unitLength)
                return false;
            entries[i] = MakeEntry(p, unitLength);
            if (!entries[i])
                return false;
            // A 2-byte length becomes a 4-byte start code, so units of 10 and 4 bytes write 22
            // bytes to out.
            memcpy(cursor, START_CODE, 4);
            memcpy(cursor + 4, p, static_cast<size_t>(unitLength));
            cursor += 4 + unitLength;
            p += unitLength;
        }
        return true;
    };
    numOfSequenceParameterSets = count & 0x1F;
    if (!readUnits(numOfSequenceParameterSets, sequenceParameterSets))
        return -1;
    // The PPS count uses its whole byte, unlike the SPS count, which shares its byte with three
    // other bits.
    if (!readByte(numOfPictureParameterSets) || !readUnits(numOfPictureParameterSets, pictureParameterSets))
        return -1;
    return static_cast<int>(cursor - out);
}

int AvcCInfo::LengthPrefixedToAnnexB(const BYTE* first, const BYTE* end, BYTE* out)
{
    // Replaces whatever an earlier ParseAvcC stored, even when a null argument ends the call.
    nalLengthSize = 4;
    if (!first || !end || !out)
        return 0;
    BYTE* cursor = out;
    for (const BYTE* p = first; end - p >= 2;) {
        const int unitLength = ReadUInt16BE(p);
        if (unitLength > end - (p + 2))
            break;
        // Output grows by two bytes per unit. The worst case is an empty unit, 2 bytes in and 4
        // out, hence the need for twice the range.
        memcpy(cursor, START_CODE, 4);
        memcpy(cursor + 4, p + 2, static_cast<size_t>(unitLength));
        cursor += 4 + unitLength;
        p += 2 + unitLength;
    }
    return static_cast<int>(cursor - out);
}
