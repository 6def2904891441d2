// The H.264 sequence header of a media type, as the frame constructor needs it: the parameter sets of an avcC
// record, or of the 2-byte length-prefixed units of an MPEG-2 video format block, rewritten as Annex B, and
// the NAL length size of the stream's samples. Built once; read by one thread at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

// 4 when 4-byte big-endian lengths, none of them 0, cover the data exactly (leaving at most 1 byte); else 3,
// 2 and 1 tried the same way; else 0.
int DetectNalLengthSize(const uint8_t* data, int length);

class AVCSequenceHeader {
public:
    // A parameter set of the record: its length, 00 00 00 01 and up to 252 bytes of unit.
    struct Entry {
        uint16_t length;
        uint8_t startCode[4];
        uint8_t unit[252];
    };
    static_assert(sizeof(Entry) == 258);

    // formatType: the media type's format type. A block that is no video format converts to nothing.
    AVCSequenceHeader(const uint8_t* header, int length, const GUID* formatType);

    int GetOutputLength() const { return m_nOutputLength; }
    const uint8_t* GetOutput() const { return m_pOutput.get(); }
    // 0: detected from the first sample.
    int GetNalLengthSize() const { return m_nNalLengthSize; }
    int GetSpsCount() const { return m_nSps; }
    int GetPpsCount() const { return m_nPps; }
    uint8_t GetProfile() const { return m_AVCProfileIndication; }
    uint8_t GetLevel() const { return m_AVCLevelIndication; }

private:
    void ConvertMpeg2Video();
    bool ConvertRecord(const uint8_t* record, int length);
    bool ReadUnits(const uint8_t*& p, const uint8_t* end, int count, Entry* entries);

    int m_nFormatKind = 0;
    int m_nNalLengthSize = 0;
    uint8_t m_configurationVersion = 0;
    uint8_t m_AVCProfileIndication = 0;
    uint8_t m_profile_compatibility = 0;
    uint8_t m_AVCLevelIndication = 0;
    int m_nSps = 0;
    std::unique_ptr<Entry[]> m_Sps;
    int m_nPps = 0;
    std::unique_ptr<Entry[]> m_Pps;
    const uint8_t* m_pHeader = nullptr;
    int m_nHeaderLength = 0;
    std::unique_ptr<uint8_t[]> m_pOutput;
    int m_nOutputLength = 0;
};
