/*
 * Checks the avcC box writer and reader, the detection of a stream's form and the conversion from
 * length prefixes to start codes. The same few NAL units are wrapped by the helpers as Annex B or
 * with two-byte lengths, and a box made by hand from them is both the writer's expected output and
 * the reader's input. A change to one of the units therefore changes inputs and expectations
 * together, except for the sizes and header bytes written as literals.
 */
#include <gtest/gtest.h>

#include "hevcformat/avcc.h"
#include "tests/hevcformat/stream_writer.h"

namespace {

const Bytes SPS_A = {0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x40};
const Bytes SPS_B = {0x67, 0x4D, 0x40, 0x1F, 0x95};
const Bytes PPS = {0x68, 0xEB, 0xE3, 0xCB};
const Bytes IDR = {0x65, 0x88, 0x84, 0x00, 0x33};

Bytes AnnexB4(std::initializer_list<const Bytes*> units)
{
    Bytes out;
    for (const Bytes* unit : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit->begin(), unit->end());
    }
    return out;
}

// The length is big-endian and covers the unit without its prefix, so a unit may have at most
// 65535 bytes.
Bytes Prefixed2(std::initializer_list<const Bytes*> units)
{
    Bytes out;
    for (const Bytes* unit : units) {
        out.insert(out.end(), {static_cast<uint8_t>(unit->size() >> 8), static_cast<uint8_t>(unit->size())});
        out.insert(out.end(), unit->begin(), unit->end());
    }
    return out;
}

// The box as ISO/IEC 14496-15 lays it out, written by hand.
Bytes ExpectedBox()
{
    // The profile, compatibility and level bytes repeat bytes 1 to 3 of SPS_A, the first SPS. The
    // low two bits of 0xFF are 3, for a length size of 4, and the low five bits of 0xE2 count 2
    // SPS entries.
    Bytes record = {1, 0x64, 0x00, 0x28, 0xFF, 0xE2};
    const Bytes entries = Prefixed2({&SPS_A, &SPS_B});
    record.insert(record.end(), entries.begin(), entries.end());
    record.push_back(1);
    const Bytes pps = Prefixed2({&PPS});
    record.insert(record.end(), pps.begin(), pps.end());
    // The record has 6 + 9 + 7 + 1 + 6 = 29 bytes, so the size is 37 with the 8 bytes of size and
    // tag. It must stay below 256 to fit this one byte.
    Bytes box = {0, 0, 0, static_cast<uint8_t>(record.size() + 8), 'a', 'v', 'c', 'C'};
    box.insert(box.end(), record.begin(), record.end());
    return box;
}

TEST(AvcCBuilder, BuildsTheBoxFromEitherForm)
{
    // The parameter sets are interleaved with other units to show that the builder groups them by
    // type, keeps the order of the SPSs and leaves out the IDR slice.
    for (const Bytes& input :
         {AnnexB4({&SPS_A, &PPS, &SPS_B, &IDR}), Prefixed2({&SPS_A, &IDR, &SPS_B, &PPS})}) {
        CAvcCBuilder builder;
        ASSERT_TRUE(builder.BuildAvcC(input.data(), static_cast<int>(input.size())));
        EXPECT_EQ(Bytes(builder.GetBox(), builder.GetBox() + builder.GetBoxSize()), ExpectedBox());
    }
}

TEST(AvcCBuilder, RefusesWhatTheBoxCannotHold)
{
    const Bytes shortSps = {0x67, 0x64, 0x00};
    Bytes tooMany;
    // The SPS count has five bits, so 32 is one more than it can hold.
    for (int i = 0; i < 32; ++i)
        tooMany = Join({tooMany, AnnexB4({&SPS_A})});
    // 70000 does not fit the 16-bit entry length.
    Bytes longPps(70000, 0x11);
    longPps[0] = 0x68;
    const struct {
        Bytes input;
        BOOL built;
    } cases[] = {
        {AnnexB4({&SPS_A, &IDR}), FALSE},     {AnnexB4({&PPS, &IDR}), FALSE},
        {AnnexB4({&shortSps, &PPS}), FALSE},  {Join({tooMany, AnnexB4({&PPS})}), FALSE},
        {AnnexB4({&SPS_A, &longPps}), FALSE}, {Bytes{0, 0, 1, 0x67, 0, 0, 1, 0x68}, FALSE},
        {AnnexB4({&SPS_B, &PPS}), TRUE},
    };
    for (const auto& c : cases) {
        CAvcCBuilder builder;
        EXPECT_EQ(builder.BuildAvcC(c.input.data(), static_cast<int>(c.input.size())), c.built);
        EXPECT_EQ(builder.GetBoxSize() > 0, c.built == TRUE);
    }
    CAvcCBuilder builder;
    EXPECT_FALSE(builder.BuildAvcC(nullptr, 20));
}

TEST(AvcCReader, ReadsTheBoxBackAsAnnexB)
{
    const Bytes box = Join({Bytes{0xAB, 0xCD}, ExpectedBox(), Bytes{0x99}});
    AvcCInfo info;
    // Each two-byte length becomes a four-byte start code, so the output can never need more than
    // twice the input.
    Bytes out(2 * box.size());
    const int written = info.ParseAvcC(box.data(), box.data() + box.size(), out.data());
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    EXPECT_EQ(out, AnnexB4({&SPS_A, &SPS_B, &PPS}));
    EXPECT_EQ(info.configurationVersion, 1);
    EXPECT_EQ(info.AVCProfileIndication, 0x64);
    EXPECT_EQ(info.AVCLevelIndication, 0x28);
    EXPECT_EQ(info.nalLengthSize, 4);
    ASSERT_EQ(info.numOfSequenceParameterSets, 2);
    ASSERT_EQ(info.numOfPictureParameterSets, 1);
    // A stored entry holds the two-byte length, a start code and then the unit. The length of 5
    // counts the unit alone, though the entry has 11 bytes.
    const BYTE* entry = info.sequenceParameterSets[1].get();
    EXPECT_EQ(Bytes(entry, entry + 6 + SPS_B.size()), Join({Bytes{0, 5, 0, 0, 0, 1}, SPS_B}));
}

TEST(AvcCReader, RefusesBrokenBoxes)
{
    const Bytes good = ExpectedBox();
    Bytes out(4 * good.size());
    // The reader returns 0 when it finds no complete box and -1 when it finds one whose contents
    // do not fit.
    auto read = [&](const Bytes& data) {
        AvcCInfo info;
        return info.ParseAvcC(data.data(), data.data() + data.size(), out.data());
    };
    EXPECT_EQ(read(Bytes(good.begin() + 1, good.end())), 0);  // no room for the size
    EXPECT_EQ(read(Bytes(good.begin(), good.end() - 1)), 0);  // the box passes the end
    EXPECT_EQ(read(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);     // no box at all
    Bytes cut = good;
    cut[3] = static_cast<uint8_t>(good.size() - 2);  // the PPS passes the end of the box
    EXPECT_EQ(read(cut), -1);
    Bytes header = {0, 0, 0, 12, 'a', 'v', 'c', 'C', 1, 0x64, 0, 0x28};  // stops before the length size
    EXPECT_EQ(read(header), -1);
}

TEST(NalStreamFormat, TellsTheFormOfTheData)
{
    EXPECT_EQ(DetectNalStreamFormat(AnnexB4({&SPS_A}).data(), 11), 2);
    const Bytes three = {0, 0, 1, 0x67, 0x42};
    EXPECT_EQ(DetectNalStreamFormat(three.data(), 5), 2);
    const Bytes prefixed = Prefixed2({&IDR, &PPS});
    EXPECT_EQ(DetectNalStreamFormat(prefixed.data(), static_cast<int>(prefixed.size())), 3);
    // One byte short, the last length passes the end, and the data no longer counts as
    // length-prefixed.
    EXPECT_EQ(DetectNalStreamFormat(prefixed.data(), static_cast<int>(prefixed.size()) - 1), 0);
    EXPECT_EQ(DetectNalStreamFormat(ExpectedBox().data(), static_cast<int>(ExpectedBox().size())), 1);
    EXPECT_EQ(DetectNalStreamFormat(three.data(), 3), 0);
}

TEST(LengthPrefixedToAnnexB, CopiesWholeUnitsOnly)
{
    Bytes input = Prefixed2({&IDR, &PPS, &SPS_A});
    // The last unit still claims 7 bytes but has 6, so it is left out and the two before it are
    // kept.
    input.pop_back();
    Bytes out(2 * input.size());
    AvcCInfo info;
    info.nalLengthSize = 2;
    out.resize(static_cast<size_t>(
        info.LengthPrefixedToAnnexB(input.data(), input.data() + input.size(), out.data())));
    EXPECT_EQ(out, AnnexB4({&IDR, &PPS}));
    // The conversion sets the length size to 4, so a caller with two-byte prefixes must set it
    // again before the next call.
    EXPECT_EQ(info.nalLengthSize, 4);

    Bytes entry(10);
    BYTE* cursor = entry.data();
    // The last argument is the unit's length less one: 3 for the four bytes of PPS. The result, 6,
    // counts the two length bytes as well.
    EXPECT_EQ(WriteAvcCEntry(&cursor, PPS.data(), 3), 6);
    EXPECT_EQ(cursor, entry.data() + 6);
    EXPECT_EQ(Bytes(entry.begin(), entry.begin() + 6), (Bytes{0, 4, 0x68, 0xEB, 0xE3, 0xCB}));
}

}  // namespace
