// Walks the NAL units of one sample of H.264 or H.265 data, framed by start codes or by big-endian length
// prefixes of one to four bytes. A length that passes the end of the data ends the walk and marks the data as
// malformed. One thread at a time.
#pragma once

#include <cstdint>

class CNalIterator {
public:
    // nalLengthSize 0: start codes; 1 .. 4: length prefixes of that many bytes.
    void Init(const uint8_t* data, int length, int nalLengthSize);

    // Steps to the next unit; FALSE at the end of the data (or at a malformed length).
    bool Next();

    int GetH264Type() const { return m_Header & 0x1F; }
    int GetH265Type() const { return (m_Header >> 1) & 0x3F; }
    const uint8_t* GetPayload() const { return m_pData + m_nPayloadStart; }  // from the NAL header on
    int GetPayloadLength() const { return m_nCurrent - m_nPayloadStart; }
    bool IsMalformed() const { return m_bMalformed; }

private:
    bool NextPrefixed();
    bool NextStartCode();

    int m_nUnitStart = 0;     // the unit's start code or length prefix
    int m_nPayloadStart = 0;  // its NAL header
    int m_nCurrent = 0;       // the end of the current unit
    int m_nNextUnit = 0;      // length-prefixed data: where the next prefix lies
    int m_nLength = 0;
    int m_nNalLengthSize = 0;
    uint8_t m_Header = 0;
    const uint8_t* m_pData = nullptr;
    bool m_bMalformed = false;
};
