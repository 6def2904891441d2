/*
 * Delivers the bits of one NAL unit with the emulation-prevention bytes taken out. ReadBit calls
 * Advance when the current byte is used up, and the number readers are built on ReadBit. At the
 * end the cursor moves to m_Sentinel, a zero byte, and stays there, so further reads yield zeros
 * without touching memory behind the unit.
 */
#include "hevcformat/bit_reader.h"

CBitReader::CBitReader(const uint8_t* data, size_t length) : m_Start(data), m_End(data + length) {}

void CBitReader::Advance()
{
    if (m_Current != &m_Sentinel) {
        m_Current = m_Current ? m_Current + 1 : m_Start;
        if (m_Current >= m_End) {
            m_Current = &m_Sentinel;
            m_ZeroRun = 0;
        } else if (*m_Current == 0 && m_ZeroRun < 2) {
            ++m_ZeroRun;
        } else if (*m_Current == 3 && m_ZeroRun == 2) {
            // emulation_prevention_three_byte
            ++m_Current;
            if (m_Current >= m_End) {
                m_Current = &m_Sentinel;
                m_ZeroRun = 0;
            } else {
                // The byte after a dropped 03 starts a new run, so a zero here counts as the
                // first.
                m_ZeroRun = *m_Current == 0 ? 1 : 0;
            }
        } else {
            m_ZeroRun = 0;
        }
    }
    m_BitIndex = 7;
}

uint32_t CBitReader::ReadBit()
{
    if (m_BitIndex < 0)
        Advance();
    return (*m_Current >> m_BitIndex--) & 1;
}

uint32_t CBitReader::ReadBits(uint32_t n)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i)
        value = (value << 1) | ReadBit();
    return value;
}

uint32_t CBitReader::ReadUe()
{
    // For 00101 two zeros are counted, the 1 ends the loop and the last two bits give 1: 4 - 1 + 1
    // = 4.
    uint32_t leadingZeros = 0;
    while (ReadBit() == 0) {
        if (IsPastEnd())
            return 0;
        if (++leadingZeros == 32)
            return UINT32_MAX;
    }
    // 2^k - 1 + u(k) stays below 2^32 for k up to 31.
    return static_cast<uint32_t>((uint64_t{1} << leadingZeros) - 1 + ReadBits(leadingZeros));
}

int32_t CBitReader::ReadSe()
{
    const uint32_t k = ReadUe();
    // Odd codes are positive and even ones negative: 3 gives 2 and 4 gives -2.
    const uint32_t magnitude = k / 2 + (k & 1);  // Ceil(k / 2), at most 2^31
    if (k & 1)
        return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
    return -static_cast<int32_t>(magnitude);
}

uint64_t CBitReader::BitsLeft() const
{
    if (IsPastEnd())
        return 0;
    if (!m_Current)
        return static_cast<uint64_t>(m_End - m_Start) * 8;
    return static_cast<uint64_t>(m_End - m_Current - 1) * 8 + static_cast<uint64_t>(m_BitIndex + 1);
}
