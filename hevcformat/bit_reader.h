// Reads the RBSP of one H.265 NAL unit bit by bit, dropping emulation-prevention bytes on the way (7.4.2).
// Past the end of the unit every bit reads as zero and no error is raised, so a unit cut short parses as if
// its missing elements were all zero. A local object of whichever thread parses the unit.
#pragma once

#include <cstddef>
#include <cstdint>

class CBitReader {
public:
    // The payload of a unit, normally from the byte after its two-byte NAL header.
    CBitReader(const uint8_t* data, size_t length);

    uint32_t ReadBit();
    // u(n): n bits, most significant first. Only the last 32 bits read are kept when n exceeds 32.
    uint32_t ReadBits(uint32_t n);
    // ue(v) and se(v) (9.2). Past the end they give 0; a code longer than 32 bits saturates.
    uint32_t ReadUe();
    int32_t ReadSe();
    bool ReadFlag() { return ReadBit() != 0; }

    // Whether the reader has used up the unit.
    bool IsPastEnd() const { return m_Current == &m_Sentinel; }
    // An upper bound of the bits still to read (emulation-prevention bytes count as data).
    uint64_t BitsLeft() const;

private:
    void Advance();

    const uint8_t* m_Start;
    const uint8_t* m_Current = nullptr;  // null until the first bit is read
    const uint8_t* m_End;
    int m_BitIndex = -1;  // 7 is the most significant bit; below 0 the byte is used up
    int m_ZeroRun = 0;    // zero bytes seen in a row, up to 2
    uint8_t m_Sentinel = 0;
};
