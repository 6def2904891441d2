/*
 * Rewrites the parameter sets of an H.264 format block with start codes and finds the length of
 * the samples' NAL size prefixes. The constructor does all the conversion: the format kind selects
 * a plain walk over length-prefixed units or the parsing of an avcC record, and both append to one
 * output buffer allocated beforehand. DetectNalLengthSize stands apart and works on the data
 * alone.
 */
#include "engine/io/avc_sequence_header.h"

#include "hevcformat/byte_order.h"
#include "hevcformat/codec_config.h"

#include <cstring>
#include <new>

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// Walks the data as units with n-byte sizes, comparing each size with what remains so that pos
// cannot overflow. 00 02 AA BB fails for n = 4 and 3, whose sizes pass the end, and fits n = 2.
bool CoversExactly(const uint8_t* data, int length, int n)
{
    int pos = 0;
    while (length - pos > 1) {
        if (length - pos < n) {
            return false;
        }
        const uint32_t size = ReadUIntBE(data + pos, n);
        if (size == 0 || size > static_cast<uint32_t>(length - pos - n)) {
            return false;
        }
        pos += n + static_cast<int>(size);
    }
    return true;
}

}  // namespace

int DetectNalLengthSize(const uint8_t* data, int length)
{
    if (!data || length <= 0) {
        return 0;
    }
    for (int n = 4; n >= 1; --n) {
        if (CoversExactly(data, length, n)) {
            return n;
        }
    }
    return 0;
}

AVCSequenceHeader::AVCSequenceHeader(const uint8_t* header, int length, const GUID* formatType)
    : m_nFormatKind(GetVideoFormatKind(formatType)), m_pHeader(header), m_nHeaderLength(header ? length : 0)
{
    if (m_nFormatKind == 0 || m_nHeaderLength <= 8) {
        return;
    }
    // Each 2-byte length becomes a 4-byte start code, so even a block of empty units gives at most
    // twice its size.
    m_pOutput.reset(new (std::nothrow) uint8_t[2 * static_cast<size_t>(m_nHeaderLength)]);
    if (!m_pOutput) {
        return;
    }
    if (m_nFormatKind == 3) {
        ConvertMpeg2Video();
        return;
    }
    // An avcC box inside the block narrows it to the record; a box that is too small or passes the end of
    // the block leaves nothing to read.
    const uint8_t* record = header;
    int recordLength = length;
    if (length > 4) {
        // The search starts 4 bytes in so that the size before the tag lies inside the block. That
        // size counts itself and the tag: a box of 47 holds a record of 39 bytes.
        if (const uint8_t* tag = FindTag(header + 4, header + length, MakeTag('a', 'v', 'c', 'C'))) {
            const uint32_t box = ReadUInt32BE(tag - 4);
            if (box < 9 || box > static_cast<uint32_t>(header + length - (tag - 4))) {
                return;
            }
            record = tag + 4;
            recordLength = static_cast<int>(box) - 8;
        }
    }
    // A failed record gives no output, but the profile, level and counts read so far stay.
    if (!ConvertRecord(record, recordLength)) {
        m_nOutputLength = 0;
        m_nNalLengthSize = 0;
    }
}

void AVCSequenceHeader::ConvertMpeg2Video()
{
    const uint8_t* p = m_pHeader;
    const uint8_t* end = m_pHeader + m_nHeaderLength;
    while (end - p >= 2) {
        const uint32_t size = ReadUInt16BE(p);
        if (size > static_cast<uint32_t>(end - p - 2)) {
            break;  // a unit that would pass the end
        }
        memcpy(m_pOutput.get() + m_nOutputLength, kStartCode, 4);
        memcpy(m_pOutput.get() + m_nOutputLength + 4, p + 2, size);
        m_nOutputLength += 4 + static_cast<int>(size);
        p += 2 + size;
    }
    m_nNalLengthSize = 0;
}

// Moves the caller's p past the units read, which is how ConvertRecord reaches the PPS count
// behind the SPS units. A unit over 252 bytes fails the whole record.
bool AVCSequenceHeader::ReadUnits(const uint8_t*& p, const uint8_t* end, int count, Entry* entries)
{
    for (int i = 0; i < count; ++i) {
        if (end - p < 2) {
            return false;
        }
        const uint32_t size = ReadUInt16BE(p);
        if (size > static_cast<uint32_t>(end - p - 2) || size > sizeof(entries[i].unit)) {
            return false;
        }
        entries[i].length = static_cast<uint16_t>(size);
        memcpy(entries[i].startCode, kStartCode, 4);
        memcpy(entries[i].unit, p + 2, size);
        memcpy(m_pOutput.get() + m_nOutputLength, kStartCode, 4);
        memcpy(m_pOutput.get() + m_nOutputLength + 4, p + 2, size);
        m_nOutputLength += 4 + static_cast<int>(size);
        p += 2 + size;
    }
    return true;
}

bool AVCSequenceHeader::ConvertRecord(const uint8_t* record, int length)
{
    if (length < 6) {
        return false;
    }
    const uint8_t* end = record + length;
    m_configurationVersion = record[0];
    m_AVCProfileIndication = record[1];
    m_profile_compatibility = record[2];
    m_AVCLevelIndication = record[3];
    // The low two bits hold the size minus one: 0xFF gives 4.
    m_nNalLengthSize = (record[4] & 3) + 1;
    m_nSps = record[5] & 0x1F;
    const uint8_t* p = record + 6;
    m_Sps.reset(new (std::nothrow) Entry[m_nSps ? m_nSps : 1]);
    // At least one byte must remain after the SPS units, for the PPS count.
    if (!m_Sps || !ReadUnits(p, end, m_nSps, m_Sps.get()) || p >= end) {
        return false;
    }
    m_nPps = *p++;
    m_Pps.reset(new (std::nothrow) Entry[m_nPps ? m_nPps : 1]);
    if (!m_Pps || !ReadUnits(p, end, m_nPps, m_Pps.get())) {
        return false;
    }
    return m_nNalLengthSize >= 1 && m_nNalLengthSize <= 4;
}
