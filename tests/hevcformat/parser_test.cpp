/*
 * Tests an H.265 header parser on small Annex B streams that are built in memory, field by field,
 * from option structs. A test changes a few options, joins the units in the order it needs and
 * hands the bytes to the parser, then compares the parsed records and the derived PictureInfo with
 * numbers worked out by hand. Two entry points are exercised: ParseParameterSets, which takes a
 * whole stream in one call and gives 0 or 2, and Parse, which can be fed in pieces and gives 0
 * when the sets are complete and 1 while they are not. Later tests start from a parser that has
 * already read its parameter sets, because the state it keeps is what they examine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/baseclasses/mtype.h"
#include "hevcformat/mini_parser.h"
#include "tests/hevcformat/stream_writer.h"

namespace {

// Takes the parser from the caller, so that a test can go on to look at the records it holds after
// the call. Without an info argument the result goes to a local that is thrown away.
int Parse(CMiniParserH265& parser, const Bytes& stream, PictureInfo* info = nullptr)
{
    PictureInfo ignored;
    return parser.ParseParameterSets(info ? info : &ignored, stream.data(), static_cast<int>(stream.size()));
}

// For tests that need only the result code or the PictureInfo: the parser is gone when the call
// returns, so no state passes from one stream to the next.
int Parse(const Bytes& stream, PictureInfo* info = nullptr)
{
    CMiniParserH265 parser;
    return Parse(parser, stream, info);
}

// V, S, P: parameter sets; I: an IDR slice; E: a prefix SEI; A: an access-unit delimiter.
Bytes Units(const std::string& order)
{
    // A letter outside the switch leaves the unit empty and so adds no bytes, which means a
    // mistyped order shortens the stream without an error.
    Bytes stream;
    for (const char c : order) {
        Bytes unit;
        switch (c) {
        case 'V': unit = MakeVps(); break;
        case 'S': unit = MakeSps(); break;
        case 'P': unit = MakePps(); break;
        case 'I': unit = MakeSlice(19, 2); break;
        case 'E': unit = AnnexB(39, {5, 2, 0x11, 0x22, 0x80}); break;
        case 'A': unit = AnnexB(35, {0x50}); break;
        }
        stream.insert(stream.end(), unit.begin(), unit.end());
    }
    return stream;
}

// The order of the sets is free, but the unit that ends the data matters. A PPS may come last, as
// in VSP, while a VPS or SPS in that place does not count as found: SPV and VPS give 2, and PSVI
// gives 0 because a slice follows its VPS. Repeated units do no harm, as VSSPI shows.
TEST(ParameterSetParser, NeedsAllThreeParameterSetsInAnyOrder)
{
    const struct {
        const char* order;
        int result;
    } cases[] = {
        {"VSPI", 0}, {"VSP", 0}, {"PSVI", 0}, {"AEVSPI", 0}, {"VSSPI", 0}, {"VS", 2}, {"VSI", 2},
        {"VSE", 2},  {"SPV", 2}, {"VPS", 2},  {"PPP", 2},    {"", 2},      {"I", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(Units(c.order)), c.result) << c.order;
    CMiniParserH265 parser;
    EXPECT_EQ(parser.ParseParameterSets(nullptr, nullptr, 0), 2);
}

TEST(ParameterSetParser, FillsThePictureInformationOfA1080pStream)
{
    PictureInfo info;
    ASSERT_EQ(Parse(Units("VSPI"), &info), 0);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.lumaBitDepth, 8u);
    EXPECT_EQ(info.chromaBitDepth, 8u);
    // The stream carries no timing, so this is the rate the parser falls back on, not one it has
    // read.
    EXPECT_EQ(info.frameRate, 30.0);
    EXPECT_EQ(info.hasSampleAspect, 0u);
    EXPECT_EQ(info.interlaced, 0u);
    EXPECT_EQ(info.reserved[0], 0u);
    EXPECT_EQ(info.reserved[1], 1u);
    EXPECT_EQ(info.profileIdc, 1u);
    EXPECT_EQ(info.levelIdc, 123u);
}

// The SPS ends right after its height, and the fields behind that point must come out as 0 instead
// of failing the parse. The bit depths are coded less 8, so a zero reads as 8. A full SPS from
// MakeSps has 4 for log2_max_pic_order_cnt_lsb_minus4, so the 0 expected here shows that the field
// was really missing.
TEST(ParameterSetParser, ReadsZerosForTheRestOfAUnitCutShort)
{
    CMiniParserH265 parser;
    PictureInfo info;
    SpsOptions cut;
    cut.cut = true;
    cut.width = 640;
    cut.height = 360;
    ASSERT_EQ(Parse(parser, Join({MakeVps(), MakeSps(cut), MakePps()}), &info), 0);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
    EXPECT_EQ(info.lumaBitDepth, 8u);
    EXPECT_EQ(info.chromaBitDepth, 8u);
    EXPECT_EQ(parser.Sps().conformance_window_flag, 0);
    EXPECT_EQ(parser.Sps().log2_max_pic_order_cnt_lsb_minus4, 0);
    EXPECT_EQ(parser.Sps().log2_diff_max_min_luma_coding_block_size, 0);
    EXPECT_EQ(parser.Sps().vui_parameters_present_flag, 0);
    // The PPS behind it is read from its own start, not from the bytes of the next start code.
    EXPECT_EQ(parser.Pps().pps_cb_qp_offset, -2);
}

// Signed fields travel as unsigned code numbers: an odd code k stands for (k + 1) / 2 and an even
// one for -k / 2. So 51 gives 26, 52 gives -26, and 0 stays 0. The codes also differ in length,
// and the two deblocking offsets further on come out right only if the reader used up exactly the
// bits of each code.
TEST(ParameterSetParser, ReadsSignedValues)
{
    for (const auto& [code, value] : {std::pair{2u, -1}, {1u, 1}, {0u, 0}, {52u, -26}, {51u, 26}}) {
        CMiniParserH265 parser;
        PpsOptions pps;
        pps.initQpCode = code;
        ASSERT_EQ(Parse(parser, Join({MakeVps(), MakeSps(), MakePps(pps)})), 0);
        EXPECT_EQ(parser.Pps().init_qp_minus26, value) << code;
        EXPECT_EQ(parser.Pps().pps_beta_offset_div2, -3);
        EXPECT_EQ(parser.Pps().pps_tc_offset_div2, 2);
    }
}

// With fixed_pic_rate_general_flag set, the stream leaves out both the within-CVS flag, which is
// then taken as 1, and the low-delay flag. A parser that read either of them would be a bit off
// from there on, and the fields behind the HRD block, down to the motion vector lengths, would
// come out wrong.
TEST(ParameterSetParser, StaysInStepThroughAFixedRateHrd)
{
    CMiniParserH265 parser;
    SpsOptions sps;
    sps.vui = true;
    sps.vuiHrdFixedPicRate = true;
    sps.bitstreamRestriction = true;
    sps.minSpatialSegmentationIdc = 300;
    ASSERT_EQ(Parse(parser, Join({MakeVps(), MakeSps(sps), MakePps()})), 0);
    const hevc::VuiParameters& vui = parser.Sps().vui_parameters;
    const auto& layer = vui.hrd_parameters.sub_layers[0];
    EXPECT_EQ(layer.fixed_pic_rate_within_cvs_flag, 1);
    EXPECT_EQ(layer.elemental_duration_in_tc_minus1, 6u);
    EXPECT_EQ(layer.cpb_cnt_minus1, 1);
    // A cpb_cnt_minus1 of 1 means two entries, and the second was written as 200 + 1.
    EXPECT_EQ(layer.sub_layer_hrd_parameters.cpb_size_value_minus1[1], 201u);
    EXPECT_EQ(vui.min_spatial_segmentation_idc, 300u);
    EXPECT_EQ(vui.log2_max_mv_length_vertical, 15);
}

TEST(ParameterSetParser, ReadsTheHrdEntriesOfTheVps)
{
    CMiniParserH265 parser;
    VpsOptions vps;
    vps.timing = true;
    vps.numHrdParameters = 2;
    vps.maxSubLayersMinus1 = 1;
    vps.numLayerSetsMinus1 = 2;
    ASSERT_EQ(Parse(parser, Join({MakeVps(vps), MakeSps(), MakePps()})), 0);
    const hevc::VideoParameterSet& v = parser.Vps();
    // Each coded layer set has two flags, for layers 0 and 1. The writer sets the first and gives
    // the second the lowest bit of the set's index, so set 2 has 1 and 0.
    EXPECT_EQ(v.layer_id_included_flag[2][0], 1);
    EXPECT_EQ(v.layer_id_included_flag[2][1], 0);
    EXPECT_EQ(v.profile_tier_level.sub_layer_level_idc[0], 90);
    ASSERT_EQ(v.vps_num_hrd_parameters, 2u);
    // The first entry has no such flag in the stream; it must carry the common information, so the
    // parser fills in 1.
    EXPECT_EQ(v.hrd[0].cprms_present_flag, 1);
    EXPECT_EQ(v.hrd[1].hrd_layer_set_idx, 1u);
    EXPECT_EQ(v.hrd[1].hrd_parameters.cpb_size_scale, 2);
    // The writer adds the entry's index to 1000, so 1001 belongs to entry 1. Reading it from
    // sub-layer 1 shows that both sub-layers of both entries were passed in step.
    EXPECT_EQ(v.hrd[1].hrd_parameters.sub_layers[1].sub_layer_hrd_parameters.bit_rate_value_minus1[0], 1001u);
    EXPECT_EQ(v.vps_extension_flag, 0);
}

// An entry without common information of its own takes the NAL flags of the entry before it, and with them
// reads its sub-layers' NAL parameters.
TEST(ParameterSetParser, TakesTheHrdCommonInformationOfTheEntryBefore)
{
    CMiniParserH265 parser;
    VpsOptions vps;
    vps.timing = true;
    vps.numHrdParameters = 3;
    // Three entries need at least three layer sets, or the parser refuses the VPS as having more
    // entries than sets.
    vps.numLayerSetsMinus1 = 2;
    vps.sharedHrdCommonInfo = true;
    ASSERT_EQ(Parse(parser, Join({MakeVps(vps), MakeSps(), MakePps()})), 0);
    const hevc::VideoParameterSet& v = parser.Vps();
    ASSERT_EQ(v.vps_num_hrd_parameters, 3u);
    // The scale and the delay length below stand in the stream once, in entry 0, and must be
    // copied forward twice to reach entry 2. The rates and sizes are each entry's own, hence the +
    // i.
    for (uint32_t i = 1; i < 3; ++i) {
        const hevc::HrdParameters& hrd = v.hrd[i].hrd_parameters;
        EXPECT_EQ(v.hrd[i].cprms_present_flag, 0) << i;
        EXPECT_EQ(v.hrd[i].hrd_layer_set_idx, i);
        EXPECT_EQ(hrd.nal_hrd_parameters_present_flag, 1) << i;
        EXPECT_EQ(hrd.cpb_size_scale, 2) << i;
        EXPECT_EQ(hrd.initial_cpb_removal_delay_length_minus1, 23) << i;
        EXPECT_EQ(hrd.sub_layers[0].sub_layer_hrd_parameters.bit_rate_value_minus1[0], 1000u + i);
        EXPECT_EQ(hrd.sub_layers[0].sub_layer_hrd_parameters.cpb_size_value_minus1[0], 2000u + i);
        EXPECT_EQ(hrd.sub_layers[0].sub_layer_hrd_parameters.cbr_flag[0], 1) << i;
    }
}

// A set can be coded as a shift of the set before it, and the parser must turn that into plain
// lists of distances, nearest picture first. The three sets chain: an error in set 1 would also
// spoil set 2. The two flags checked at the end lie right behind the sets in the SPS and show that
// no bit was left over.
TEST(ParameterSetParser, DerivesPredictedReferencePictureSets)
{
    SpsOptions sps;
    sps.numShortTermRefPicSets = 3;
    sps.shortTermRefPicSets = [](BitWriter& w) {
        // Set 0: negative pictures -1 (used) and -3, positive picture +2 (used).
        w.Ue(2);
        w.Ue(1);
        // Distances are coded less 1 and counted from the picture before: 0 gives -1, then 1 gives
        // -1 - 2 = -3. The positive side starts again from the current picture, so its 1 gives +2.
        w.Ue(0);
        w.Bit(1);
        w.Ue(1);
        w.Bit(0);
        w.Ue(1);
        w.Bit(1);
        // Set 1 from set 0 moved by -1: -2 (used), -4, +1 (used); the picture at -1 itself is not taken.
        w.Bit(1);  // inter_ref_pic_set_prediction_flag
        w.Bit(1);  // delta_rps_sign
        w.Ue(0);   // abs_delta_rps_minus1
        // One entry follows for each of the three pictures of set 0 and a fourth for the picture
        // that set 0 belongs to. An entry that begins with 1 is a single bit; one that begins with
        // 0 has a second bit that tells whether the picture is kept.
        w.Bit(1);
        w.Bit(0);
        w.Bit(1);  // unused, but kept
        w.Bit(1);
        w.Bit(0);
        w.Bit(0);  // unused and dropped
        // Set 2 from set 1 moved by +2: -2, then +2 and +3; the picture at 0 drops out.
        w.Bit(1);
        w.Bit(0);
        w.Ue(1);
        // Four entries again, all used: -2 + 2 = 0, -4 + 2 = -2, 1 + 2 = 3, and 0 + 2 = 2 for the
        // picture of set 1 itself. The lists must then be put in order of distance, which is why 2
        // comes before 3.
        for (int j = 0; j < 4; ++j)
            w.Bit(1);
    };
    CMiniParserH265 parser;
    ASSERT_EQ(Parse(parser, Join({MakeVps(), MakeSps(sps), MakePps()})), 0);
    const hevc::ShortTermRefPicSet* sets = parser.Sps().st_ref_pic_set;
    // Only the first NumNegativePics elements of the array belong to the set, so the comparison
    // stops there; the positive side works the same way.
    auto negative = [](const hevc::ShortTermRefPicSet& s) {
        return std::vector<int32_t>(s.DeltaPocS0, s.DeltaPocS0 + s.NumNegativePics);
    };
    auto positive = [](const hevc::ShortTermRefPicSet& s) {
        return std::vector<int32_t>(s.DeltaPocS1, s.DeltaPocS1 + s.NumPositivePics);
    };
    EXPECT_EQ(negative(sets[0]), (std::vector<int32_t>{-1, -3}));
    EXPECT_EQ(positive(sets[0]), (std::vector<int32_t>{2}));
    EXPECT_EQ(negative(sets[1]), (std::vector<int32_t>{-2, -4}));
    EXPECT_EQ(positive(sets[1]), (std::vector<int32_t>{1}));
    EXPECT_EQ(sets[1].UsedByCurrPicS0[0], 1);
    EXPECT_EQ(sets[1].UsedByCurrPicS0[1], 0);
    EXPECT_EQ(sets[1].UsedByCurrPicS1[0], 1);
    EXPECT_EQ(sets[1].NumDeltaPocs, 3);
    // Bit j stands for entry j: the first three pictures were kept and the fourth was dropped.
    EXPECT_EQ(sets[1].use_delta_flag, 0b0111u);
    EXPECT_EQ(negative(sets[2]), (std::vector<int32_t>{-2}));
    EXPECT_EQ(positive(sets[2]), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(parser.Sps().long_term_ref_pics_present_flag, 0);
    EXPECT_EQ(parser.Sps().sps_temporal_mvp_enabled_flag, 1);
}

// The last column and the last row are not coded, since they take what remains of the picture.
// Three columns thus have two widths and two rows have one height.
TEST(ParameterSetParser, ReadsTileSizes)
{
    PpsOptions pps;
    pps.tiles = true;
    pps.numTileColumnsMinus1 = 2;
    pps.numTileRowsMinus1 = 1;
    pps.uniformSpacing = false;
    pps.columnWidthMinus1 = {9, 4};
    pps.rowHeightMinus1 = {7};
    CMiniParserH265 parser;
    ASSERT_EQ(Parse(parser, Join({MakeVps(), MakeSps(), MakePps(pps)})), 0);
    const hevc::PictureParameterSet& p = parser.Pps();
    EXPECT_EQ(p.num_tile_columns_minus1, 2u);
    EXPECT_EQ(p.column_width_minus1[0], 9u);
    EXPECT_EQ(p.column_width_minus1[1], 4u);
    EXPECT_EQ(p.row_height_minus1[0], 7u);
    EXPECT_EQ(p.loop_filter_across_tiles_enabled_flag, 1);
    EXPECT_EQ(p.pps_beta_offset_div2, -3);  // still in step behind the tiles
}

// Counts that the records cannot hold, or that the unit cannot back with bits, make the unit count as not
// seen; a unit of the same kind parsed before stays.
TEST(ParameterSetParser, DoesNotTakeUnitsWhoseCountsDoNotFit)
{
    PpsOptions tiles;
    tiles.tiles = true;
    tiles.uniformSpacing = false;
    tiles.numTileColumnsMinus1 = 1u << 30;
    VpsOptions hrd;
    hrd.timing = true;
    hrd.numHrdParameters = 1u << 24;
    // Fewer entries than bits, but more than one per layer set: each would still take kilobytes.
    VpsOptions hrdPerLayerSet;
    hrdPerLayerSet.timing = true;
    hrdPerLayerSet.numHrdParameters = 3;
    hrdPerLayerSet.numLayerSetsMinus1 = 1;
    VpsOptions layerSets;
    // The bits for all 32 coded sets are present here, so it is the count alone that is refused.
    layerSets.numLayerSetsMinus1 = 32;
    SpsOptions refPicSets;
    refPicSets.numShortTermRefPicSets = 65;
    SpsOptions subLayers;
    // Seven is the largest value that the three-bit field can express, so the parser has to check
    // it before it uses the number as an index.
    subLayers.maxSubLayersMinus1 = 7;

    const Bytes vps = MakeVps(), sps = MakeSps(), pps = MakePps();
    const Bytes tail = MakeSlice(19, 2);
    for (const Bytes& stream :
         {Join({vps, sps, MakePps(tiles), tail}), Join({MakeVps(hrd), sps, pps, tail}),
          Join({MakeVps(hrdPerLayerSet), sps, pps, tail}), Join({MakeVps(layerSets), sps, pps, tail}),
          Join({vps, MakeSps(refPicSets), pps, tail}), Join({vps, MakeSps(subLayers), pps, tail})})
        EXPECT_EQ(Parse(stream), 2);

    CMiniParserH265 parser;
    ASSERT_EQ(Parse(parser, Join({vps, sps, pps})), 0);
    const Bytes bad = MakePps(tiles);
    // The payload starts behind six bytes, four of start code and two of NAL header. S_FALSE
    // reports the refusal.
    EXPECT_EQ(parser.ParsePps(bad.data() + 6, static_cast<int>(bad.size() - 6)), S_FALSE);
    // The refused PPS carries this same offset, so the check shows only that the record was not
    // cleared. The tiles flag tells the two apart: it is 1 in the refused one.
    EXPECT_EQ(parser.Pps().pps_cb_qp_offset, -2);
    EXPECT_EQ(parser.Pps().tiles_enabled_flag, 0);
}

// Window offsets count in chroma samples, so each is multiplied by the chroma subsampling of its
// direction before it is taken off. The second case has 1920 - 2 * (1 + 2) = 1914 and 1088 - 2 *
// (1 + 1) = 1084. Formats 3 and 0 use a factor of 1 both ways.
TEST(PictureInformation, CropsByTheConformanceWindow)
{
    const struct {
        uint32_t chroma, width, height, left, right, top, bottom;
        int32_t expectedWidth, expectedHeight;
    } cases[] = {
        {1, 1920, 1088, 0, 0, 0, 4, 1920, 1080},  // 4:2:0 counts in chroma samples both ways
        {1, 1920, 1088, 1, 2, 1, 1, 1914, 1084},
        {2, 640, 480, 0, 2, 0, 2, 636, 478},  // 4:2:2 halves only the width
        {3, 640, 480, 0, 2, 1, 0, 638, 479},
        {0, 640, 480, 3, 0, 0, 0, 637, 480},
    };
    for (const auto& c : cases) {
        SpsOptions sps;
        sps.chromaFormatIdc = c.chroma;
        sps.width = c.width;
        sps.height = c.height;
        sps.confLeft = c.left;
        sps.confRight = c.right;
        sps.confTop = c.top;
        sps.confBottom = c.bottom;
        PictureInfo info;
        ASSERT_EQ(Parse(Join({MakeVps(), MakeSps(sps), MakePps()}), &info), 0);
        EXPECT_EQ(info.width, c.expectedWidth) << c.chroma;
        EXPECT_EQ(info.height, c.expectedHeight) << c.chroma;
    }
}

// The rate is the time scale divided by the units in a tick. Usable VPS timing wins even when the
// VUI has its own, the VUI comes next, and 30 is left when neither will do. The last case fills
// both 32-bit fields with ones, so the full unsigned range has to survive.
TEST(PictureInformation, TakesTheFrameRateFromTheVpsThenTheVui)
{
    const struct {
        bool vpsTiming;
        uint32_t vpsTick, vpsScale;
        bool vuiTiming;
        uint32_t vuiTick, vuiScale;
        double expected;
    } cases[] = {
        {true, 1001, 60000, true, 1, 25, 60000.0 / 1001},
        {false, 0, 0, true, 1, 25, 25.0},
        {false, 0, 0, false, 0, 0, 30.0},
        // Timing with a zero tick or a zero time scale counts as absent.
        {true, 0, 60000, true, 1, 50, 50.0},
        {true, 1, 0, true, 0, 50, 30.0},
        {true, 4294967295u, 4294967295u, false, 0, 0, 1.0},
    };
    for (const auto& c : cases) {
        VpsOptions vps;
        vps.timing = c.vpsTiming;
        vps.numUnitsInTick = c.vpsTick;
        vps.timeScale = c.vpsScale;
        SpsOptions sps;
        sps.vui = true;
        sps.vuiTiming = c.vuiTiming;
        sps.vuiNumUnitsInTick = c.vuiTick;
        sps.vuiTimeScale = c.vuiScale;
        PictureInfo info;
        ASSERT_EQ(Parse(Join({MakeVps(vps), MakeSps(sps), MakePps()}), &info), 0);
        EXPECT_DOUBLE_EQ(info.frameRate, c.expected) << c.vpsTick << " " << c.vuiTick;
    }
}

// An idc from 2 to 16 picks a ratio from the standard's table, and 255 means that the ratio is
// written out in the stream. Square pixels (1), unspecified (0) and the value just past the table
// (17) are all reported as no aspect, with both numbers 0.
TEST(PictureInformation, TakesTheSampleAspectFromTheVui)
{
    const struct {
        uint32_t idc, sarWidth, sarHeight;
        uint32_t present, x, y;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},  {1, 0, 0, 0, 0, 0},  {2, 0, 0, 1, 12, 11}, {13, 0, 0, 1, 160, 99},
        {16, 0, 0, 1, 2, 1}, {17, 0, 0, 0, 0, 0}, {255, 4, 3, 1, 4, 3}, {255, 65535, 1, 1, 65535, 1},
    };
    for (const auto& c : cases) {
        SpsOptions sps;
        sps.vui = true;
        sps.aspectRatioInfo = true;
        sps.aspectRatioIdc = c.idc;
        sps.sarWidth = c.sarWidth;
        sps.sarHeight = c.sarHeight;
        PictureInfo info;
        ASSERT_EQ(Parse(Join({MakeVps(), MakeSps(sps), MakePps()}), &info), 0);
        EXPECT_EQ(info.hasSampleAspect, c.present) << c.idc;
        EXPECT_EQ(info.sampleAspectX, c.x) << c.idc;
        EXPECT_EQ(info.sampleAspectY, c.y) << c.idc;
    }
}

// The VPS leaves the interlaced flag at 0 as well, so the missing progressive flag alone decides.
// MakeSps still writes a progressive source, profile 1 and level 123, so the values expected here
// can come only from the VPS.
TEST(PictureInformation, CallsAStreamWithoutProgressiveSourceInterlaced)
{
    VpsOptions vps;
    vps.progressive = false;
    vps.generalProfileIdc = 2;
    vps.generalLevelIdc = 93;
    PictureInfo info;
    ASSERT_EQ(Parse(Join({MakeVps(vps), MakeSps(), MakePps()}), &info), 0);
    EXPECT_EQ(info.interlaced, 1u);
    EXPECT_EQ(info.profileIdc, 2u);
    EXPECT_EQ(info.levelIdc, 93u);
}

// The first call ends after two of the four start code bytes. The second call's data begins with
// the other two, in which no start code can be recognised, so the parser has to remember the end
// of the first piece. The kept bytes must equal the three units exactly, without the delimiter and
// slices around them.
TEST(ParameterSetParser, ParsesIncrementallyAndKeepsTheParameterSets)
{
    const Bytes parameterSets = Units("VSP");
    const Bytes stream = Join({Units("AI"), parameterSets, Units("I")});
    CMiniParserH265 parser;
    // The VPS start code is cut by the end of the first call's data.
    const size_t cut = Units("AI").size() + 2;
    EXPECT_EQ(parser.Parse(stream.data(), static_cast<int>(cut)), 1);
    EXPECT_EQ(parser.Parse(stream.data() + cut, static_cast<int>(stream.size() - cut)), 0);
    const CBuffer& kept = parser.GetParameterSets();
    EXPECT_EQ(Bytes(kept.GetData(), kept.GetData() + kept.GetSize()), parameterSets);
    EXPECT_EQ(parser.GetInfo().height, 1080);
    // Once the sets have been delivered, a further call gives 1 even though this data holds all
    // three again.
    EXPECT_EQ(parser.Parse(stream.data(), static_cast<int>(stream.size())), 1);

    CMiniParserH265 second;
    ASSERT_EQ(second.SetParameterSets(&kept), S_OK);
    // These bytes contain no start code, so the 0 below comes from the sets handed over before.
    const uint8_t nothing[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(second.Parse(nothing, sizeof(nothing)), 0);
    EXPECT_EQ(second.GetInfo().width, 1920);
}

// Each VPS starts a search through the units behind it; when the first search finds the data ending first,
// the VPS units behind it cannot do better. Searching again from each would take hours for this megabyte.
TEST(ParameterSetParser, SearchesALongRunOfVpsUnitsOnce)
{
    const Bytes vps = MakeVps();
    Bytes stream;
    while (stream.size() < (1u << 20))
        stream.insert(stream.end(), vps.begin(), vps.end());
    CMiniParserH265 parser;
    EXPECT_EQ(parser.Parse(stream.data(), static_cast<int>(stream.size())), 1);
    const Bytes rest = Units("SPI");
    EXPECT_EQ(parser.Parse(rest.data(), static_cast<int>(rest.size())), 1);  // the VPS did not stay
    // The same bytes in a single call do succeed: giving up the search early must not lose a VPS
    // that has its SPS and PPS behind it.
    const Bytes complete = Join({stream, rest});
    EXPECT_EQ(parser.Parse(complete.data(), static_cast<int>(complete.size())), 0);
    EXPECT_EQ(parser.GetInfo().height, 1080);
}

// Reading a slice header takes the parameter sets, since the SPS and PPS decide which fields come
// before the slice type; hence the parse at the start. The single-unit methods get data from the
// NAL header on, so the tests skip the four start code bytes, while GetAccessUnitFrameType looks
// for start codes itself.
TEST(SliceClassification, TellsSliceAndAccessUnitTypes)
{
    CMiniParserH265 parser;
    ASSERT_EQ(Parse(parser, Units("VSP")), 0);
    auto slice = [&](const Bytes& unit) {
        return parser.GetSliceFrameType(unit.data() + 4, static_cast<int>(unit.size() - 4));
    };
    EXPECT_EQ(slice(MakeSlice(1, 0)), FRAME_TYPE_B);
    EXPECT_EQ(slice(MakeSlice(1, 1)), FRAME_TYPE_P);
    EXPECT_EQ(slice(MakeSlice(19, 2)), FRAME_TYPE_I);
    EXPECT_EQ(slice(MakeSlice(1, 3)), FRAME_TYPE_UNKNOWN);
    EXPECT_EQ(slice(MakeSlice(1, 1, false)), FRAME_TYPE_B);
    EXPECT_EQ(slice(MakePps()), FRAME_TYPE_UNKNOWN);
    // Four bytes, header included, are too few for an answer. The temporary vector lives to the
    // end of the full expression, so the pointer stays valid during the call.
    EXPECT_EQ(parser.GetSliceFrameType(MakeSlice(1, 1).data() + 4, 4), FRAME_TYPE_UNKNOWN);

    const Bytes notFirst = MakeSlice(1, 1, false);
    EXPECT_EQ(parser.IsFirstSliceInPicture(notFirst.data() + 4, static_cast<int>(notFirst.size() - 4)), 0);
    const Bytes first = MakeSlice(21, 2);
    EXPECT_EQ(parser.IsFirstSliceInPicture(first.data() + 4, static_cast<int>(first.size() - 4)), 1);
    // This slice is the first of its picture, but with only four bytes the answer is 0.
    EXPECT_EQ(parser.IsFirstSliceInPicture(first.data() + 4, 4), 0);
    const Bytes sei = AnnexB(39, {5, 2, 0x11, 0x22, 0x80});
    EXPECT_EQ(parser.IsFirstSliceInPicture(sei.data() + 4, static_cast<int>(sei.size() - 4)),
              FRAME_TYPE_UNKNOWN);

    const Bytes aud = AnnexB(35, {0x50});
    const Bytes& prefixSei = sei;
    const struct {
        Bytes accessUnit;
        int expected;
    } units[] = {
        {Units("VSPI"), FRAME_TYPE_I},
        {Join({aud, MakeSlice(1, 1)}), FRAME_TYPE_P},
        {Join({aud, prefixSei, MakeSlice(0, 0)}), FRAME_TYPE_B},
        {Join({prefixSei, MakeSlice(20, 2)}), FRAME_TYPE_I},
        {Join({aud, MakeSlice(21, 2)}), FRAME_TYPE_I},  // a CRA that ends the data is read as a slice
        {Join({aud, MakeSlice(21, 1), aud}), FRAME_TYPE_UNKNOWN},  // the AUD behind it is not a slice
        {Bytes{0, 0, 1}, FRAME_TYPE_UNKNOWN},
        {Bytes{0, 1, 0x02, 0x01, 0xAA}, FRAME_TYPE_UNKNOWN},
    };
    for (const auto& u : units) {
        EXPECT_EQ(parser.GetAccessUnitFrameType(u.accessUnit.data(), static_cast<int>(u.accessUnit.size())),
                  u.expected);
    }
}

}  // namespace

namespace {

// A parser that has read a stream of these options, through the incremental path.
struct ParsedStream : CMiniParserH265 {
    ParsedStream(const VpsOptions& vps, const SpsOptions& sps)
    {
        const Bytes stream = Join({MakeVps(vps), MakeSps(sps), MakePps(), MakeSlice(19, 2)});
        // Parse is the inherited member here and hides the free functions of that name. A
        // constructor cannot use ASSERT_EQ, so a failed parse is recorded and the test goes on.
        EXPECT_EQ(Parse(stream.data(), static_cast<int>(stream.size())), 0);
    }
};

TEST(PictureInformation, FillsVideoHeaders)
{
    SpsOptions sps;
    sps.vui = true;
    sps.vuiTiming = true;  // 25 frames per second
    sps.aspectRatioInfo = true;
    sps.aspectRatioIdc = 14;  // 4:3 pixels
    ParsedStream parser({}, sps);

    VIDEOINFOHEADER vih;
    parser.FillVideoInfoHeader(&vih);
    // Durations count in units of 100 ns: 10,000,000 / 25 = 400,000.
    EXPECT_EQ(vih.AvgTimePerFrame, 400000);
    EXPECT_EQ(parser.GetAvgTimePerFrame(), 400000);
    EXPECT_EQ(vih.bmiHeader.biSize, 40u);
    EXPECT_EQ(vih.bmiHeader.biWidth, 1920);
    EXPECT_EQ(vih.bmiHeader.biHeight, 1080);
    EXPECT_EQ(vih.bmiHeader.biPlanes, 1);
    EXPECT_EQ(vih.bmiHeader.biBitCount, 24);
    EXPECT_EQ(vih.bmiHeader.biCompression, 0u);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, 1920u * 3 * 1080);
    // The header was not initialised above, so this 0 has to be written by the fill method.
    EXPECT_EQ(vih.rcSource.right, 0);

    VIDEOINFOHEADER2 vih2;
    parser.FillVideoInfoHeader2(&vih2);
    EXPECT_EQ(vih2.AvgTimePerFrame, 400000);
    EXPECT_EQ(vih2.dwInterlaceFlags, 0u);
    // 1920 x 1080 pixels that are 4:3 wide show at 1920 * 4 : 1080 * 3.
    EXPECT_EQ(uint64_t{vih2.dwPictAspectRatioX} * 1080 * 3, uint64_t{vih2.dwPictAspectRatioY} * 1920 * 4);

    VpsOptions interlaced;
    interlaced.progressive = false;
    SpsOptions odd;
    odd.width = 98;
    odd.height = 66;
    // Without a window nothing is cropped and the size stays 98 x 66, chosen so that a row of
    // 24-bit pixels is not a multiple of four bytes.
    odd.conformanceWindow = false;
    ParsedStream other(interlaced, odd);
    other.FillVideoInfoHeader2(&vih2);
    EXPECT_EQ(vih2.dwInterlaceFlags, static_cast<DWORD>(AMINTERLACE_IsInterlaced));
    EXPECT_EQ(vih2.dwPictAspectRatioX, 98u);
    EXPECT_EQ(vih2.dwPictAspectRatioY, 66u);
    // 10,000,000 / 30 rounded down, from the fallback rate, as this stream has no timing.
    EXPECT_EQ(vih2.AvgTimePerFrame, 333333);
    EXPECT_EQ(vih2.bmiHeader.biSizeImage, 296u * 66);  // rows of 294 bytes padded to 296
}

// Zero stands for an unknown duration. The fallback of 30 frames per second applies only after a
// parse, so a value of 333333 here would claim a rate that no stream has given.
TEST(PictureInformation, LeavesTheFrameDurationUnknownBeforeAParse)
{
    CMiniParserH265 parser;
    VIDEOINFOHEADER vih;
    parser.FillVideoInfoHeader(&vih);
    EXPECT_EQ(vih.AvgTimePerFrame, 0);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, 0u);
    CMediaType mt;
    ASSERT_EQ(parser.GetMediaType(&mt), S_OK);
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->AvgTimePerFrame, 0);
    EXPECT_EQ(parser.GetAvgTimePerFrame(), 0);
}

}  // namespace
