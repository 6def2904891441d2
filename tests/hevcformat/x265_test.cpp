// The parser, the record writer and the bitstream adapter against streams of x265, judged by what ffmpeg
// reads from the same streams. ffmpeg runs as a Linux program, natively and from inside Wine alike.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "hevcformat/bitstream_adapter.h"
#include "hevcformat/hvcc.h"
#include "hevcformat/mini_parser.h"
#include "tests/hevcformat/parsed_fields.h"
#include "tests/hevcformat/x265_streams.h"
#include "tests/support/video.h"

namespace {

// What trace_headers prints that the parser does not keep: the NAL header, reserved and extension bits, the
// constraint flags behind the four that it keeps, and the scaling-list deltas (kept as coefficients).
const std::regex NOT_KEPT(
    "forbidden_zero_bit|nal_unit_type|nuh_layer_id|nuh_temporal_id_plus1|vps_base_layer_.*|"
    "vps_reserved_0xffff_16bits|(general|sub_layer)_(max_.*|intra_constraint_flag|one_picture_only.*|"
    "lower_bit_rate.*|reserved_.*|inbld_flag)(\\[\\d+\\])?|"
    "rbsp_.*|scaling_list_delta_coeff.*|sps_(range|multilayer|3d|scc)_extension_flag|sps_extension_4bits|"
    "pps_extension_present_flag|reserved_zero_2bits.*");

// Compares every field that both sides have, and requires that each traced field is one the parser keeps.
int CompareFields(const char* unit, const TracedFields& parsed, const TracedFields& traced)
{
    int compared = 0;
    for (const auto& [name, value] : traced) {
        const auto ours = parsed.find(name);
        if (ours == parsed.end()) {
            EXPECT_TRUE(std::regex_match(name, NOT_KEPT)) << unit << ": the parser does not keep " << name;
            continue;
        }
        EXPECT_EQ(ours->second, value) << unit << ": " << name;
        ++compared;
    }
    return compared;
}

struct Fixture {
    const char* name;
    const char* size;
    const char* pixelFormat;
    const char* params;
    int frames;
    std::vector<std::string> mustBeTraced;  // in the SPS unless the name says otherwise
    int width, height, bitDepth;
    uint32_t sarX, sarY;
};

// A scaling-list file for x265: raster-order matrices, distinct so that none is predicted from another.
std::string ScalingListFile()
{
    std::ostringstream file;
    int matrix = 0;
    for (const char* size : {"4X4", "8X8", "16X16", "32X32"}) {
        for (const char* kind : {"INTRA", "INTER"}) {
            for (const char* component : {"LUMA", "CHROMAU", "CHROMAV"}) {
                if (std::string(size) == "32X32" && std::string(component) != "LUMA")
                    continue;
                ++matrix;
                const std::string name = std::string(kind) + size + "_" + component;
                file << name << " =\n";
                const int count = std::string(size) == "4X4" ? 16 : 64;
                for (int i = 0; i < count; ++i)
                    file << (16 + (i * 7 + matrix * 5) % 40) << (i + 1 < count ? "," : "\n");
                if (std::string(size) == "16X16" || std::string(size) == "32X32")
                    file << name << "_DC =\n" << (20 + matrix) << "\n";
            }
        }
    }
    return file.str();
}

// The raster position of coefficient i in the up-right diagonal scan of a square block (6.5.3).
std::vector<int> DiagonalScan(int blockSize)
{
    std::vector<int> scan;
    for (int line = 0; line < 2 * blockSize - 1; ++line) {
        for (int y = line, x = 0; y >= 0; --y, ++x) {
            if (x < blockSize && y < blockSize)
                scan.push_back(y * blockSize + x);
        }
    }
    return scan;
}

void PrintTo(const Fixture& fixture, std::ostream* out)
{
    *out << fixture.name;
}

class X265Streams : public testing::TestWithParam<Fixture> {};

TEST_P(X265Streams, ParsedFieldsEqualWhatFfmpegTraces)
{
    const Fixture& f = GetParam();
    const bool scaling = std::string(f.params).find("scaling-list") != std::string::npos;
    const X265Stream stream = EncodeWithX265(f.size, f.pixelFormat, f.params, f.frames,
                                             scaling ? "lists.txt" : "", ScalingListFile());
    ASSERT_EQ(stream.messages, "");
    ASSERT_FALSE(stream.sps.empty());

    CMiniParserH265 parser;
    PictureInfo info;
    ASSERT_EQ(parser.ParseParameterSets(&info, stream.annexB.data(), static_cast<int>(stream.annexB.size())),
              0);
    EXPECT_GE(CompareFields("VPS", ParsedFields(parser.Vps()), stream.vps), 20);
    EXPECT_GE(CompareFields("SPS", ParsedFields(parser.Sps()), stream.sps), 40);
    EXPECT_GE(CompareFields("PPS", ParsedFields(parser.Pps()), stream.pps), 25);
    for (const std::string& name : f.mustBeTraced)
        EXPECT_TRUE(stream.sps.count(name)) << name << " is not in the stream";

    EXPECT_EQ(info.width, f.width);
    EXPECT_EQ(info.height, f.height);
    EXPECT_EQ(info.lumaBitDepth, static_cast<uint32_t>(f.bitDepth));
    EXPECT_EQ(info.chromaBitDepth, static_cast<uint32_t>(f.bitDepth));
    EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
    EXPECT_EQ(info.hasSampleAspect, f.sarX ? 1u : 0u);
    EXPECT_EQ(info.sampleAspectX, f.sarX);
    EXPECT_EQ(info.sampleAspectY, f.sarY);
    EXPECT_EQ(info.interlaced, 0u);

    if (scaling) {
        // The coefficients come back in coded order; the file holds them in raster order.
        std::istringstream file(ScalingListFile());
        const hevc::ScalingListData& lists = parser.Sps().scaling_list_data;
        int sizeId = 0, matrixId = 0;
        for (std::string line; std::getline(file, line);) {
            std::getline(file, line);
            std::vector<int> values;
            std::istringstream numbers(line);
            for (std::string number; std::getline(numbers, number, ',');)
                values.push_back(std::stoi(number));
            const int slot = sizeId == 3 ? matrixId / 3 : matrixId;
            if (values.size() == 1) {  // the DC entry of the matrix just read
                EXPECT_EQ(lists.scaling_list_dc_coef_minus8[sizeId - 2][slot] + 8, values[0]);
            } else {
                ASSERT_EQ(lists.scaling_list_pred_mode_flag[sizeId][slot], 1);
                const std::vector<int> scan = DiagonalScan(sizeId == 0 ? 4 : 8);
                for (size_t i = 0; i < scan.size(); ++i)
                    ASSERT_EQ(lists.ScalingList[sizeId][slot][i], values[scan[i]])
                        << sizeId << " " << matrixId;
            }
            // Advance to the next matrix once its DC entry, if it has one, has been read.
            const bool hasDc = sizeId >= 2;
            if (!hasDc || values.size() == 1) {
                matrixId += sizeId == 3 ? 3 : 1;
                if (matrixId >= 6) {
                    matrixId = 0;
                    ++sizeId;
                }
            }
        }
        EXPECT_EQ(sizeId, 4);
    }
}

// The record's bytes equal ffmpeg's, apart from the fields that this writer fixes: the constraint flags
// behind the first four, parallelismType, avgFrameRate, constantFrameRate and numTemporalLayers.
TEST_P(X265Streams, BuildsTheHvcCThatFfmpegWrites)
{
    const Fixture& f = GetParam();
    const bool scaling = std::string(f.params).find("scaling-list") != std::string::npos;
    const X265Stream stream = EncodeWithX265(f.size, f.pixelFormat, f.params, f.frames,
                                             scaling ? "lists.txt" : "", ScalingListFile());
    ASSERT_EQ(stream.messages, "");
    ASSERT_GE(stream.hvcC.size(), 23u);

    Bytes parameterSets;
    for (const auto unit : SplitNalUnits(stream.annexB)) {
        const int type = unit[0] >> 1;
        if (type >= 32 && type <= 34) {
            parameterSets.insert(parameterSets.end(), {0, 0, 0, 1});
            parameterSets.insert(parameterSets.end(), unit.begin(), unit.end());
        }
        if (type < 32)
            break;
    }
    CBuffer record;
    ASSERT_EQ(
        BuildHvcC(parameterSets.data(), static_cast<int>(parameterSets.size()), &record, HEVCSTREAM_HVC1),
        S_OK);
    const Bytes ours(record.GetData(), record.GetData() + record.GetSize());
    const Bytes& theirs = stream.hvcC;
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        if (i == 6) {
            EXPECT_EQ(ours[i], theirs[i] & 0xF0);
        } else if ((i >= 7 && i <= 11) || i == 19 || i == 20) {
            EXPECT_EQ(ours[i], 0);
        } else if (i == 15) {
            EXPECT_EQ(ours[i], 0xFC);
        } else if (i == 21) {
            EXPECT_EQ(ours[i], theirs[i] & 0x07);
        } else {
            EXPECT_EQ(ours[i], theirs[i]) << "byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hevc, X265Streams,
    testing::Values(
        Fixture{"ConformanceWindow",
                "210x118",
                "yuv420p",
                "bframes=0",
                2,
                {"conf_win_right_offset", "conf_win_bottom_offset"},
                210,
                118,
                8,
                0,
                0},
        Fixture{"Chroma422TenBits",
                "98x66",
                "yuv422p10le",
                "bframes=0",
                2,
                {"conf_win_right_offset"},
                98,
                66,
                10,
                0,
                0},
        Fixture{"SampleAspect", "64x64", "yuv420p", "sar=13", 2, {"aspect_ratio_idc"}, 64, 64, 8, 160, 99},
        Fixture{
            "Hrd",
            "64x64",
            "yuv420p",
            "hrd=1:vbv-bufsize=500:vbv-maxrate=400",
            2,
            {"bit_rate_value_minus1[0]", "cpb_size_value_minus1[0]", "elemental_duration_in_tc_minus1[0]"},
            64,
            64,
            8,
            0,
            0},
        Fixture{"ScalingLists",
                "64x64",
                "yuv420p",
                "scaling-list=lists.txt",
                2,
                {"scaling_list_pred_mode_flag[3][3]", "scaling_list_dc_coef_minus8[1][3]"},
                64,
                64,
                8,
                0,
                0},
        Fixture{"TemporalSubLayers",
                "64x64",
                "yuv420p",
                "temporal-layers=1:bframes=3",
                8,
                {"sub_layer_profile_present_flag[0]", "sps_max_dec_pic_buffering_minus1[1]"},
                64,
                64,
                8,
                0,
                0}),
    [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// Length-prefixed access units, turned back into Annex B behind the record's parameter sets, decode to the
// same pictures as the stream that x265 wrote.
TEST(BitstreamAdapterWithX265, ReframedAccessUnitsDecodeToTheSamePictures)
{
    const X265Stream stream =
        EncodeWithX265("64x48", "yuv420p", "keyint=4:min-keyint=4:bframes=2:repeat-headers=1", 10);
    ASSERT_EQ(stream.messages, "");
    const std::vector<Bytes> accessUnits = SplitAccessUnits(stream.annexB);
    ASSERT_EQ(accessUnits.size(), 10u);

    // The parameter sets as they stand in front of the first access unit.
    Bytes header;
    for (const auto unit : SplitNalUnits(accessUnits[0])) {
        if ((unit[0] >> 1) < 32 || (unit[0] >> 1) > 34)
            break;
        header.insert(header.end(), {0, 0, 0, 1});
        header.insert(header.end(), unit.begin(), unit.end());
    }
    CBuffer headerBuffer, record, recordUnits;
    ASSERT_EQ(headerBuffer.SetData(header.data(), static_cast<int>(header.size())), S_OK);
    ASSERT_EQ(BuildHvcC(header.data(), static_cast<int>(header.size()), &record, HEVCSTREAM_HVC1_ISO), S_OK);
    ASSERT_EQ(HvcCToAnnexB(record.GetData(), record.GetSize(), &recordUnits), S_OK);
    EXPECT_EQ(Bytes(recordUnits.GetData(), recordUnits.GetData() + recordUnits.GetSize()), header);

    CH265BitstreamAdapter adapter(TRUE, nullptr);
    ASSERT_EQ(adapter.SetSequenceHeader(&headerBuffer), S_OK);
    Bytes rebuilt = header;
    int keyFrames = 0;
    for (const Bytes& accessUnit : accessUnits) {
        bool irap = false;
        for (const auto unit : SplitNalUnits(accessUnit))
            irap = irap || ((unit[0] >> 1) >= 16 && (unit[0] >> 1) <= 23);
        Bytes buffer = accessUnit;
        buffer.resize(accessUnit.size() + 16);
        mfxBitstream bs = {};
        bs.Data = buffer.data();
        bs.DataLength = static_cast<mfxU32>(accessUnit.size());
        bs.MaxLength = static_cast<mfxU32>(buffer.size());
        EXPECT_EQ(adapter.IsKeyFrame(&bs), irap ? TRUE : FALSE);
        keyFrames += irap;

        BYTE* piece = bs.Data;
        DWORD pieceLength = bs.DataLength;
        ASSERT_EQ(adapter.AdaptBitstream(&bs, &piece, &pieceLength, TRUE), 0);
        ASSERT_LE(piece + pieceLength, bs.Data + bs.DataLength);
        // The sample is a run of 4-byte lengths and units that ends exactly at its end.
        const Bytes sample(piece, piece + pieceLength);
        for (size_t pos = 0; pos < sample.size();) {
            ASSERT_LE(pos + 4, sample.size());
            const size_t length = size_t{sample[pos]} << 24 | size_t{sample[pos + 1]} << 16 |
                                  size_t{sample[pos + 2]} << 8 | sample[pos + 3];
            ASSERT_LE(pos + 4 + length, sample.size());
            // A copy of the stream's parameter sets is left out of every sample.
            EXPECT_FALSE(((sample[pos + 4] >> 1) & 0x3F) >= 32 && ((sample[pos + 4] >> 1) & 0x3F) <= 34);
            rebuilt.insert(rebuilt.end(), {0, 0, 0, 1});
            rebuilt.insert(rebuilt.end(), sample.begin() + static_cast<long>(pos) + 4,
                           sample.begin() + static_cast<long>(pos + 4 + length));
            pos += 4 + length;
        }
    }
    EXPECT_EQ(keyFrames, 3);

    const DecodedVideo original = DecodeWithFfmpeg(stream.annexB);
    const DecodedVideo reframed = DecodeWithFfmpeg(rebuilt);
    ASSERT_EQ(original.messages, "");
    ASSERT_EQ(reframed.messages, "");
    ASSERT_EQ(original.pictures.size(), 10u);
    ASSERT_EQ(reframed.pictures.size(), original.pictures.size());
    for (size_t i = 0; i < original.pictures.size(); ++i) {
        EXPECT_EQ(reframed.pictures[i].y, original.pictures[i].y) << i;
        EXPECT_EQ(reframed.pictures[i].u, original.pictures[i].u) << i;
        EXPECT_EQ(reframed.pictures[i].v, original.pictures[i].v) << i;
    }
    EXPECT_EQ(reframed.types, original.types);
}

}  // namespace
