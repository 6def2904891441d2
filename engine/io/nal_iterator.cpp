#include "engine/io/nal_iterator.h"

#include "common/buffer/startcode.h"
#include "hevcformat/byte_order.h"

namespace {

// The offset of the first 00 00 01 at or after `from` that at least `following` bytes of the data follow, or
// -1.
int FindStartCodeAt(const uint8_t* p, int from, int length, int following)
{
    const BYTE* found = FindStartCodeFollowedBy(p + from, length - from, following);
    return found ? static_cast<int>(found - 3 - p) : -1;
}

}  // namespace

void CNalIterator::Init(const uint8_t* data, int length, int nalLengthSize)
{
    *this = CNalIterator{};
    m_pData = data;
    m_nLength = data && length > 0 ? length : 0;
    m_nNalLengthSize = nalLengthSize;
}

bool CNalIterator::Next()
{
    if (m_bMalformed || !m_pData) {
        return false;
    }
    return m_nNalLengthSize > 0 ? NextPrefixed() : NextStartCode();
}

bool CNalIterator::NextPrefixed()
{
    const int n = m_nNalLengthSize;
    if (m_nLength - m_nNextUnit < n) {
        return false;
    }
    const uint32_t size = ReadUIntBE(m_pData + m_nNextUnit, n);
    const int start = m_nNextUnit + n;
    if (size > static_cast<uint32_t>(m_nLength - start)) {
        m_bMalformed = true;  // the unit would pass the end of the data
        return false;
    }
    m_nUnitStart = m_nNextUnit;
    m_nPayloadStart = start;
    m_nCurrent = m_nNextUnit = start + static_cast<int>(size);
    m_Header = size ? m_pData[start] : 0;
    return true;
}

bool CNalIterator::NextStartCode()
{
    // In this mode m_nNextUnit is where the search for the next start code begins.
    const int code = FindStartCodeAt(m_pData, m_nNextUnit, m_nLength, 1);
    if (code < 0) {
        m_nNextUnit = m_nLength;
        return false;
    }
    m_nUnitStart = code;
    m_nPayloadStart = code + 3;
    m_Header = m_pData[m_nPayloadStart];
    // The unit ends at the next start code; one within the last 7 bytes of the data is not looked for.
    const int next = FindStartCodeAt(m_pData, m_nPayloadStart, m_nLength, 5);
    m_nNextUnit = next < 0 ? m_nLength : next;
    int end = m_nNextUnit;
    while (end > m_nPayloadStart + 1 && m_pData[end - 1] == 0) {
        --end;  // the leading zero of a 4-byte start code, and trailing zeros, belong to no unit
    }
    m_nCurrent = end;
    return true;
}
