// The H.264 counterparts of the configuration record: building and reading an avcC box, and turning 2-byte
// length-prefixed NAL units into Annex B. Each object is used by one thread at a time.
#pragma once

#include <windows.h>

#include <memory>

// The form of NAL data: 1 it holds an avcC tag, 2 Annex B, 3 2-byte big-endian length prefixes, 0 none of
// these (or 3 bytes or fewer).
int DetectNalStreamFormat(const BYTE* data, int length);

// Writes one avcC entry, the 16-bit length n + 1 and then n + 1 bytes from the unit (n is its length without
// the NAL header byte); advances the cursor and returns n + 3.
int WriteAvcCEntry(BYTE** ppCursor, const BYTE* unit, int n);

// Builds an avcC box from the first SPS and PPS in the data and every further unit of those types.
class CAvcCBuilder {
public:
    // FALSE for null data, 8 bytes or fewer, no SPS or no PPS, an SPS too short for its three profile bytes,
    // or counts and lengths that do not fit their fields. The previous box is released first.
    BOOL BuildAvcC(const BYTE* data, int length);

    const BYTE* GetBox() const { return m_Box.get(); }
    int GetBoxSize() const { return m_BoxSize; }

private:
    std::unique_ptr<BYTE[]> m_Box;
    int m_BoxSize = 0;
};

// What the reader takes from an avcC box.
struct AvcCInfo {
    BYTE nalLengthSize = 4;
    BYTE configurationVersion = 0;
    BYTE AVCProfileIndication = 0;
    BYTE profile_compatibility = 0;
    BYTE AVCLevelIndication = 0;
    BYTE numOfSequenceParameterSets = 0;
    // Each entry: its 16-bit unit length, 00 00 00 01, then the unit.
    std::unique_ptr<std::unique_ptr<BYTE[]>[]> sequenceParameterSets;
    BYTE numOfPictureParameterSets = 0;
    std::unique_ptr<std::unique_ptr<BYTE[]>[]> pictureParameterSets;

    // Fills the info from the first avcC box in [first, end) and writes every SPS and PPS behind 00 00 00 01
    // into out, which must hold the units plus 4 bytes each (twice the range's size always does). The number
    // of bytes written, 0 without a usable box, -1 for malformed data or exhausted memory.
    int ParseAvcC(const BYTE* first, const BYTE* end, BYTE* out);
    // Copies each 2-byte length-prefixed unit behind 00 00 00 01, stopping before a unit that would pass the
    // end; out must hold twice the range's size. The number of bytes written.
    int LengthPrefixedToAnnexB(const BYTE* first, const BYTE* end, BYTE* out);
};
