// Writes H.265 parameter sets bit by bit, for the cases that no encoder at hand produces: tiles, predicted
// reference picture sets, HRD in the VPS, counts beyond what the parser can hold, units cut short.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

using Bytes = std::vector<uint8_t>;

class BitWriter {
public:
    void Bits(uint32_t n, uint64_t value)
    {
        for (uint32_t i = n; i-- > 0;)
            Bit((value >> i) & 1);
    }
    void Bit(uint32_t b)
    {
        if (m_Fill == 0)
            m_Bytes.push_back(0);
        if (b)
            m_Bytes.back() |= static_cast<uint8_t>(0x80 >> m_Fill);
        m_Fill = (m_Fill + 1) % 8;
    }
    void Ue(uint64_t value)
    {
        uint32_t length = 0;
        while ((value + 1) >> (length + 1))
            ++length;
        Bits(length, 0);
        Bits(length + 1, value + 1);
    }
    void Se(int64_t value)
    {
        Ue(value > 0 ? 2 * static_cast<uint64_t>(value) - 1 : 2 * static_cast<uint64_t>(-value));
    }
    // rbsp_trailing_bits
    Bytes Finish()
    {
        Bit(1);
        while (m_Fill)
            Bit(0);
        return m_Bytes;
    }
    // Without the stop bit: the unit just ends.
    Bytes Cut() const { return m_Bytes; }

private:
    Bytes m_Bytes;
    uint32_t m_Fill = 0;
};

// 00 00 00 01, the two-byte NAL header and the RBSP with emulation-prevention bytes.
Bytes AnnexB(int nalType, const Bytes& rbsp);
// Several units one after the other.
Bytes Join(std::initializer_list<Bytes> parts);

struct VpsOptions {
    uint32_t maxSubLayersMinus1 = 0;
    bool timing = false;
    uint32_t numUnitsInTick = 1001;
    uint32_t timeScale = 60000;
    uint64_t numHrdParameters = 0;     // each entry: layer set 0, NAL HRD with one CPB
    bool sharedHrdCommonInfo = false;  // entries after the first take the first one's common information
    uint64_t numLayerSetsMinus1 = 0;
    uint32_t generalProfileIdc = 1;
    uint32_t generalLevelIdc = 123;
    bool progressive = true;
};
Bytes MakeVps(const VpsOptions& options = {});

struct SpsOptions {
    uint32_t maxSubLayersMinus1 = 0;
    uint32_t chromaFormatIdc = 1;
    uint32_t width = 1920;
    uint32_t height = 1088;
    bool conformanceWindow = true;
    uint32_t confLeft = 0, confRight = 0, confTop = 0, confBottom = 4;
    uint32_t bitDepthLumaMinus8 = 0, bitDepthChromaMinus8 = 0;
    uint32_t log2MinCbMinus3 = 0, log2DiffMaxMinCb = 3;
    uint64_t numShortTermRefPicSets = 0;
    std::function<void(BitWriter&)> shortTermRefPicSets;  // writes them all
    bool vui = false;
    bool aspectRatioInfo = false;
    uint32_t aspectRatioIdc = 0, sarWidth = 0, sarHeight = 0;
    bool vuiTiming = false;
    uint32_t vuiNumUnitsInTick = 1, vuiTimeScale = 25;
    bool vuiHrdFixedPicRate = false;  // an HRD whose sub-layer has fixed_pic_rate_general_flag 1
    bool bitstreamRestriction = false;
    uint32_t minSpatialSegmentationIdc = 0;
    bool cut = false;  // the unit ends right after pic_height_in_luma_samples
};
Bytes MakeSps(const SpsOptions& options = {});

struct PpsOptions {
    uint32_t initQpCode = 0;  // the code number of init_qp_minus26
    bool tiles = false;
    uint64_t numTileColumnsMinus1 = 0, numTileRowsMinus1 = 0;
    bool uniformSpacing = true;
    std::vector<uint32_t> columnWidthMinus1, rowHeightMinus1;
    bool dependentSlices = false;
    uint32_t numExtraSliceHeaderBits = 0;
};
Bytes MakePps(const PpsOptions& options = {});

// The first slice segment of a picture, up to slice_type; the rest of the header is left out.
Bytes MakeSlice(int nalType, uint32_t sliceType, bool firstSliceSegment = true);
