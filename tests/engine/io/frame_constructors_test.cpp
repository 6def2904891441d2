// The frame constructors: length-prefixed H.264 and H.265 samples made from ffmpeg's streams must come out as
// Annex B that ffmpeg decodes to the same pictures; and each constructor's own framing, errors and headers.
#include "engine/io/frame_constructors.h"

#include "engine/io/avc_sequence_header.h"
#include "engine/io/nal_iterator.h"
#include "engine/params/media_utils.h"
#include "hevcformat/hvcc.h"
#include "tests/engine/io/fake_sample.h"
#include "tests/support/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The units of an Annex B stream, found independently of the iterator under test.
std::vector<Bytes> SplitAnnexB(const Bytes& s)
{
    // Holds the index of the first byte after each 00 00 01. The jump by 2 and the loop's own step
    // land on that byte.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    std::vector<Bytes> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
        // A NAL unit does not end in a zero byte, so zeros here belong to what follows. This also
        // removes the first zero of a 4-byte start code, since the end was set only 3 bytes before
        // the next unit.
        while (end > starts[k] && s[end - 1] == 0) {
            --end;
        }
        units.emplace_back(s.data() + starts[k], s.data() + end);
    }
    return units;
}

// Writes the length big-endian in `size` bytes, then the unit: 300 bytes with size 2 give the
// prefix 01 2C. A length that does not fit in `size` bytes loses its high bits, so the caller
// picks a size that is large enough.
void AppendPrefixed(Bytes& out, const Bytes& unit, int size)
{
    for (int i = size - 1; i >= 0; --i) {
        out.push_back(static_cast<uint8_t>(unit.size() >> (8 * i)));
    }
    out.insert(out.end(), unit.begin(), unit.end());
}

// Puts a 4-byte start code before each unit. Tests that compare bytes with this therefore also fix
// the start-code length.
Bytes AnnexB(const std::vector<Bytes>& units)
{
    Bytes out;
    for (const Bytes& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// Copies the data, so the result outlives the next ConstructFrame on the same bitstream.
Bytes Output(const mfxBitstream& bs)
{
    return Bytes(bs.Data + bs.DataOffset, bs.Data + bs.DataOffset + bs.DataLength);
}

struct Stream {
    // Distinct sets in order of first appearance. The H.264 test relies on this order when it
    // takes index 0 as the SPS and index 1 as the PPS.
    std::vector<Bytes> parameterSets;
    std::vector<std::vector<Bytes>> accessUnits;  // without parameter sets
    Bytes annexB;
};

// An ffmpeg stream of 8 pictures with access-unit delimiters, cut into access units.
Stream MakeStream(const ScratchFolder& folder, bool h265)
{
    // The delimiters (aud=1) are what MakeStream cuts at, and they give the H.265 test something
    // that the constructor has to drop.
    const std::string codec = h265 ? "-c:v libx265 -x265-params aud=1:log-level=error -f hevc"
                                   : "-c:v libx264 -x264-params aud=1 -f h264";
    const ProgramResult made = folder.Run(
        "ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=25 -frames:v 8 -g 4 "
        "-bf 0 -pix_fmt yuv420p " +
        codec + " in.bin");
    EXPECT_EQ(made.exitStatus, 0) << made.output;
    Stream stream;
    stream.annexB = folder.Read("in.bin");
    for (const Bytes& unit : SplitAnnexB(stream.annexB)) {
        // The H.265 type is in bits 1 to 6 of the first byte, the H.264 type in the low five bits:
        // 0x40 gives 32 (VPS), 0x67 gives 7 (SPS). Types 32 to 34 and 7 to 8 are parameter sets,
        // 35 and 9 are delimiters.
        const int type = h265 ? (unit[0] >> 1) & 0x3F : unit[0] & 0x1F;
        const bool parameterSet = h265 ? type >= 32 && type <= 34 : type == 7 || type == 8;
        const bool delimiter = h265 ? type == 35 : type == 9;
        if (parameterSet) {
            // The encoder repeats them at each IDR picture; the record holds them once.
            if (std::find(stream.parameterSets.begin(), stream.parameterSets.end(), unit) ==
                stream.parameterSets.end()) {
                stream.parameterSets.push_back(unit);
            }
            continue;
        }
        // The delimiter itself stays in the unit it opens. The check for an empty list keeps
        // back() valid below if a stream begins with some other unit.
        if (delimiter || stream.accessUnits.empty()) {
            stream.accessUnits.emplace_back();
        }
        stream.accessUnits.back().push_back(unit);
    }
    return stream;
}

// Decodes to raw pictures, so streams that differ in start codes, delimiters or repeated headers
// can still compare equal. The name is used for both the input and the .yuv output, so calls in
// one folder take different names.
Bytes Decode(const ScratchFolder& folder, const Bytes& annexB, bool h265, const std::string& name)
{
    folder.Write(name, annexB);
    const ProgramResult decoded =
        folder.Run(std::string("ffmpeg -v error -f ") + (h265 ? "hevc" : "h264") + " -i " + name +
                   " -f rawvideo -pix_fmt yuv420p " + name + ".yuv");
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.output;
    return folder.Read(name + ".yuv");
}

// Every access unit through the constructor, as one sample of `size`-byte length prefixes.
Bytes Construct(CFrameConstructor& constructor, const Stream& stream, int size)
{
    Bytes out;
    // One bitstream serves all samples, so each ConstructFrame has to replace the previous frame
    // and not append to it. It starts zeroed and is freed once, after the loop.
    mfxBitstream bs{};
    REFERENCE_TIME time = 0;
    for (const auto& au : stream.accessUnits) {
        Bytes sample;
        for (const Bytes& unit : au) {
            AppendPrefixed(sample, unit, size);
        }
        FakeSample media(sample);
        media.SetTimes(time);
        EXPECT_EQ(constructor.ConstructFrame(&media, &bs), MFX_ERR_NONE);
        EXPECT_EQ(bs.TimeStamp, static_cast<mfxU64>(ReferenceTimeToMfxTime(time)));
        // The frame is expected to fill its buffer exactly, even when the bitstream held another
        // frame before.
        EXPECT_EQ(bs.DataLength, bs.MaxLength);
        const Bytes frame = Output(bs);
        out.insert(out.end(), frame.begin(), frame.end());
        // Reference time counts in 100 ns units: 400000 is 40 ms, one picture at 25 frames per
        // second.
        time += 400000;
    }
    FreeConstructedBitstream(&bs);
    return out;
}

TEST(FrameConstructors, LengthPrefixedH264DecodesLikeTheOriginal)
{
    ScratchFolder folder;
    const Stream stream = MakeStream(folder, false);
    // These asserts come before the indexing below, which needs both sets. The count of 2 also
    // shows that repeated sets were dropped.
    ASSERT_EQ(stream.parameterSets.size(), 2u);
    ASSERT_EQ(stream.accessUnits.size(), 8u);
    const Bytes expected = Decode(folder, stream.annexB, false, "original.h264");
    ASSERT_FALSE(expected.empty());

    // An avcC record with 4-byte lengths, as a VIDEOINFOHEADER2 block would carry it.
    const Bytes& sps = stream.parameterSets[0];
    const Bytes& pps = stream.parameterSets[1];
    // Version 1, then the profile, compatibility and level bytes, which are bytes 1 to 3 of the
    // SPS. The low two bits of 0xFF hold the length size minus one, so 3 + 1 = 4, matching the 4
    // given to Construct. The low five bits of 0xE1 say that one SPS follows.
    Bytes avcC = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    AppendPrefixed(avcC, sps, 2);
    // The number of picture parameter sets, one.
    avcC.push_back(1);
    AppendPrefixed(avcC, pps, 2);
    CAVCFrameConstructor fromRecord(avcC.data(), static_cast<int>(avcC.size()), &FORMAT_VideoInfo2);
    EXPECT_EQ(Decode(folder, Construct(fromRecord, stream, 4), false, "record.h264"), expected);

    // The same record in an avcC box behind other bytes of the block.
    Bytes boxed = {0xAA, 0xBB, 0xCC, 0xDD};
    // The box size counts its own header: 4 bytes of size and 4 of type. The four bytes already in
    // the block put the box at offset 4, so it has to be searched for.
    const uint32_t boxSize = static_cast<uint32_t>(avcC.size()) + 8;
    for (int shift = 24; shift >= 0; shift -= 8) {
        boxed.push_back(static_cast<uint8_t>(boxSize >> shift));
    }
    boxed.insert(boxed.end(), {'a', 'v', 'c', 'C'});
    boxed.insert(boxed.end(), avcC.begin(), avcC.end());
    CAVCFrameConstructor fromBox(boxed.data(), static_cast<int>(boxed.size()), &FORMAT_VideoInfo2);
    EXPECT_EQ(Decode(folder, Construct(fromBox, stream, 4), false, "boxed.h264"), expected);

    // The MPEG-2 video block's 2-byte length-prefixed parameter sets; the samples' length size is detected.
    Bytes sequence;
    // These 2-byte prefixes belong to the block alone. Construct still writes 4-byte prefixes into
    // the samples, so the two sizes differ here.
    AppendPrefixed(sequence, sps, 2);
    AppendPrefixed(sequence, pps, 2);
    CAVCFrameConstructor fromMpeg2(sequence.data(), static_cast<int>(sequence.size()), &FORMAT_MPEG2Video);
    EXPECT_EQ(Decode(folder, Construct(fromMpeg2, stream, 4), false, "mpeg2.h264"), expected);
}

TEST(FrameConstructors, LengthPrefixedH265DecodesLikeTheOriginalWithoutDelimiters)
{
    ScratchFolder folder;
    const Stream stream = MakeStream(folder, true);
    // One VPS, one SPS and one PPS remain once repeats are dropped.
    ASSERT_EQ(stream.parameterSets.size(), 3u);
    ASSERT_EQ(stream.accessUnits.size(), 8u);
    const Bytes expected = Decode(folder, stream.annexB, true, "original.h265");
    ASSERT_FALSE(expected.empty());

    CBuffer record;
    const Bytes sets = AnnexB(stream.parameterSets);
    // The record is built from the Annex B form of the sets, so the constructor gets its header
    // from the record while the samples hold none.
    ASSERT_EQ(BuildHvcC(sets.data(), static_cast<int>(sets.size()), &record, HEVCSTREAM_HVC1_ISO), S_OK);
    CHEVCFrameConstructor constructor(record.GetData(), record.GetSize());
    const Bytes out = Construct(constructor, stream, 4);
    EXPECT_EQ(Decode(folder, out, true, "record.h265"), expected);
    // The samples were built with their delimiters in place, so this loop checks that the
    // constructor took them out.
    for (const Bytes& unit : SplitAnnexB(out)) {
        EXPECT_NE((unit[0] >> 1) & 0x3F, 35) << "an access-unit delimiter was kept";
    }

    mfxBitstream header{};
    ASSERT_EQ(constructor.GetSequenceHeader(&header), MFX_ERR_NONE);
    // Compared as units, so the length of the start codes in the header does not matter here.
    EXPECT_EQ(SplitAnnexB(Output(header)), stream.parameterSets);
    FreeConstructedBitstream(&header);
}

TEST(FrameConstructors, StoredHeaderGoesInFrontUntilASampleBringsItsOwn)
{
    // The type comes from the first byte shifted right by one: 0x40 is 32, 0x42 is 33, 0x44 is 34
    // and 0x26 is 19, an IDR slice. The last byte of each unit differs, so a swapped or repeated
    // unit shows up in the comparison.
    const Bytes vps = {0x40, 0x01, 0xAA}, sps = {0x42, 0x01, 0xBB}, pps = {0x44, 0x01, 0xCC},
                slice = {0x26, 0x01, 0x99};
    // 0x46 shifted right by one is 35, the delimiter type.
    const Bytes aud = {0x46, 0x01, 0x10};
    CHEVCFrameConstructor constructor;  // start codes are 4-byte lengths by default
    EXPECT_EQ(constructor.GetSequenceHeader(nullptr), MFX_ERR_NULL_PTR);
    mfxBitstream bs{};
    // With no record given and no sample seen yet, there is no header to hand out.
    EXPECT_EQ(constructor.GetSequenceHeader(&bs), MFX_ERR_MORE_DATA);

    Bytes withSets;
    for (const Bytes* u : {&aud, &vps, &sps, &pps, &slice}) {
        AppendPrefixed(withSets, *u, 4);
    }
    FakeSample first(withSets);
    first.SetTimes(-5);  // a negative time counts as 0
    ASSERT_EQ(constructor.ConstructFrame(&first, &bs), MFX_ERR_NONE);
    EXPECT_EQ(bs.TimeStamp, 0u);
    // The delimiter is gone and each set appears once: the sample brought its own sets, so no
    // stored copy goes in front as well.
    EXPECT_EQ(Output(bs), AnnexB({vps, sps, pps, slice}));

    Bytes plain;
    AppendPrefixed(plain, slice, 4);
    FakeSample second(plain);
    ASSERT_EQ(constructor.ConstructFrame(&second, &bs), MFX_ERR_NONE);
    // The sets from the first sample are not repeated in front of a later one that has none.
    EXPECT_EQ(Output(bs), AnnexB({slice}));

    // Grows the bitstream that ConstructFrame filled and leaves the slice in front. The SEI bytes
    // are compared exactly as stored in g_DummySei.
    ASSERT_EQ(constructor.AppendDummySei(&bs), MFX_ERR_NONE);
    Bytes expected = AnnexB({slice});
    expected.insert(expected.end(), g_DummySei, g_DummySei + sizeof(g_DummySei));
    EXPECT_EQ(Output(bs), expected);
    FreeConstructedBitstream(&bs);
}

TEST(FrameConstructors, RefusesSamplesThatDoNotHoldTheirUnits)
{
    CHEVCFrameConstructor hevc;
    CAVCFrameConstructor avc;  // 2-byte lengths
    mfxBitstream bs{};
    FakeSample empty(Bytes{});
    EXPECT_EQ(hevc.ConstructFrame(nullptr, &bs), MFX_ERR_NULL_PTR);
    // The sample is empty too, so this result shows that the null check comes before the length
    // check.
    EXPECT_EQ(hevc.ConstructFrame(&empty, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(hevc.ConstructFrame(&empty, &bs), MFX_ERR_MORE_DATA);

    // A length that passes the end of its sample, by one byte and by far.
    for (const Bytes& data :
         {Bytes{0, 0, 0, 4, 0x26, 1, 2}, Bytes{0, 0, 0, 2, 0x26, 1, 0xFF, 0xFF, 0xFF, 0xF0, 1}}) {
        FakeSample sample(data);
        // The first sample claims 4 bytes where 3 remain. In the second, a good unit of 2 bytes
        // comes first, then a length of 0xFFFFFFF0 with one byte left. Read as a signed 32-bit
        // number that is -16, so a plain signed "length greater than rest" test would let it
        // through.
        EXPECT_EQ(hevc.ConstructFrame(&sample, &bs), MFX_ERR_UNSUPPORTED);
    }
    // The 2-byte prefix claims 9 bytes and 3 follow.
    FakeSample shortAvc(Bytes{0, 9, 0x65, 1, 2});
    EXPECT_EQ(avc.ConstructFrame(&shortAvc, &bs), MFX_ERR_UNSUPPORTED);
    // Data that its buffer cannot hold.
    FakeSample lying(Bytes{0, 0, 0, 1, 0x26});
    lying.ForceActualLength(4096);
    // The sample reports 4096 bytes of data in a buffer of 5. The length has to be checked against
    // GetSize before any unit is read.
    EXPECT_EQ(hevc.ConstructFrame(&lying, &bs), MFX_ERR_NOT_ENOUGH_BUFFER);
    FreeConstructedBitstream(&bs);

    // A truncated record is not read.
    const Bytes truncated = {1, 0x64, 0, 0x1E, 0xFF, 0xE1, 0, 20, 0x67, 0x64};
    // The SPS length is 20 and two bytes follow. The 0xFF before it announces 4-byte lengths, yet
    // the length size is expected to stay 0: nothing from a record that fails part way is kept.
    AVCSequenceHeader header(truncated.data(), static_cast<int>(truncated.size()), &FORMAT_VideoInfo);
    EXPECT_EQ(header.GetOutputLength(), 0);
    EXPECT_EQ(header.GetNalLengthSize(), 0);
    EXPECT_EQ(hevc.SetHvcC(truncated.data(), static_cast<int>(truncated.size())), MFX_ERR_NOT_FOUND);
    // A box that claims more than the block holds.
    const Bytes box = {0, 0, 0, 64, 'a', 'v', 'c', 'C', 1, 0x64, 0, 0x1E, 0xFF, 0xE0, 0};
    // The box claims 64 bytes and the whole block has 15.
    AVCSequenceHeader boxed(box.data(), static_cast<int>(box.size()), &FORMAT_VideoInfo2);
    EXPECT_EQ(boxed.GetOutputLength(), 0);
    // A block of no video format type converts to nothing.
    AVCSequenceHeader other(box.data(), static_cast<int>(box.size()), &GUID_NULL);
    EXPECT_EQ(other.GetOutputLength(), 0);
}

TEST(FrameConstructors, DetectsTheLengthSizeThatCoversASample)
{
    // `size` is the expected result, with 0 when no length size suits the data.
    struct Case {
        Bytes data;
        int size;
    };
    // In the first case 00 00 00 02 covers two bytes and 00 00 00 01 covers the last one, so 4
    // ends exactly at byte 11. In the second case four bytes would read as 0x265 = 613, far past
    // the end, while three bytes give 2 and then 1.
    const Case cases[] = {
        {{0, 0, 0, 2, 0x65, 1, 0, 0, 0, 1, 0x41}, 4},
        {{0, 0, 2, 0x65, 1, 0, 0, 1, 0x41}, 3},
        {{0, 2, 0x65, 1, 0, 1, 0x41, 0}, 2},  // one byte left over
        {{2, 0x65, 1, 1, 0x41}, 1},
        {{0, 0, 0, 0, 0x65}, 0},  // a zero length
        {{0, 0, 0, 9, 0x65}, 0},  // nothing fits: 4 bytes claim 9, 2 bytes claim 0
        {{}, 0},
    };
    for (const Case& c : cases) {
        // For the empty case data() may be null, so the length has to be looked at before the
        // pointer is used.
        EXPECT_EQ(DetectNalLengthSize(c.data.data(), static_cast<int>(c.data.size())), c.size);
    }
}

TEST(FrameConstructors, IteratorWalksStartCodesAndShortPrefixes)
{
    // Start codes of 3 and 4 bytes; a start code within the last 7 bytes is not looked for.
    const Bytes annexB = {0, 0,    0, 1, 0x67, 1, 2, 0, 0,  1,  0x68, 3, 0, 0,    0,
                          1, 0x65, 4, 5, 6,    7, 8, 9, 10, 11, 0,    0, 1, 0x06, 1};
    CNalIterator it;
    // A length size of 0 selects the search for start codes; other values are the width of the
    // length prefix.
    it.Init(annexB.data(), static_cast<int>(annexB.size()), 0);
    std::vector<Bytes> units;
    while (it.Next()) {
        units.emplace_back(it.GetPayload(), it.GetPayload() + it.GetPayloadLength());
    }
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], (Bytes{0x67, 1, 2}));
    EXPECT_EQ(units[1], (Bytes{0x68, 3}));
    // The unit begins at index 16 of 30, so it has 14 bytes, including the 00 00 01 06 01 at its
    // end.
    EXPECT_EQ(units[2].size(), 14u);  // runs to the end of the data
    // A second Init starts over from the first unit, even after Next has returned false.
    it.Init(annexB.data(), static_cast<int>(annexB.size()), 0);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetH264Type(), 7);

    // One-byte lengths end at their length, even where the unit holds 00 00 01.
    const Bytes prefixed = {3, 0x40, 0, 0, 4, 0x42, 0, 0, 1};
    // Length 3 covers 40 00 00 and length 4 covers 42 00 00 01, which uses up the 9 bytes exactly.
    it.Init(prefixed.data(), static_cast<int>(prefixed.size()), 1);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetH265Type(), 32);
    EXPECT_EQ(it.GetPayloadLength(), 3);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetH265Type(), 33);
    EXPECT_EQ(it.GetPayloadLength(), 4);
    EXPECT_FALSE(it.Next());
    // Next returns false both at the end and on bad lengths; IsMalformed tells the two apart.
    EXPECT_FALSE(it.IsMalformed());
}

TEST(FrameConstructors, Vc1FramesAndSequenceLayer)
{
    mfxVideoParam param{};
    param.mfx.FrameInfo.CropW = 0x140;
    param.mfx.FrameInfo.CropH = 0xF0;
    param.mfx.CodecProfile = MFX_PROFILE_VC1_ADVANCED;
    // The constructor gets a pointer to param, and the test changes the profile through param
    // further down, so param has to outlive it.
    CVC1FrameConstructor constructor(&param);
    mfxBitstream bs{};
    // Data that already begins with 00 00 01 passes unchanged. The next sample has no start code
    // and gets 00 00 01 0D in front.
    FakeSample bdu(Bytes{0, 0, 1, 0x0F, 7});
    ASSERT_EQ(constructor.ConstructFrame(&bdu, &bs), MFX_ERR_NONE);
    EXPECT_EQ(Output(bs), (Bytes{0, 0, 1, 0x0F, 7}));
    FakeSample frame(Bytes{9, 8});
    ASSERT_EQ(constructor.ConstructFrame(&frame, &bs), MFX_ERR_NONE);
    EXPECT_EQ(Output(bs), (Bytes{0, 0, 1, 0x0D, 9, 8}));
    EXPECT_EQ(constructor.ConstructFrame(&frame, nullptr), MFX_ERR_NONE);  // nothing to do for advanced

    // The new profile is expected to take effect on the next frame without a new constructor.
    param.mfx.CodecProfile = MFX_PROFILE_VC1_MAIN;
    ASSERT_EQ(constructor.ConstructFrame(&frame, &bs), MFX_ERR_NONE);
    // The main profile puts 8 bytes in front instead of a start code: the data length 2 as a
    // little-endian 32-bit number, then four bytes that are zero here.
    EXPECT_EQ(Output(bs), (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 9, 8}));
    FreeConstructedBitstream(&bs);

    // In place: 20 more bytes, which the sample's buffer must have room for.
    FakeSample tight(Bytes{9, 8}, 21);
    // A null bitstream asks for the result in the sample itself. 2 data bytes plus 20 make 22, one
    // more than this buffer has.
    EXPECT_EQ(constructor.ConstructFrame(&tight, nullptr), MFX_ERR_MORE_DATA);
    FakeSample roomy(Bytes{9, 8}, 22);
    // The data moves from offset 0 to offset 8 of the same buffer, so it has to be moved before
    // the bytes in front are written, or they would overwrite it.
    ASSERT_EQ(constructor.ConstructFrame(&roomy, nullptr), MFX_ERR_NONE);
    // Four fixed bytes, the length 2, the data 9 8, the height 0xF0, the width 0x140 and four zero
    // bytes. The numbers are little-endian, so 0x140 appears as 40 01 00 00. Together 4 + 4 + 2 +
    // 4 + 4 + 4 = 22.
    EXPECT_EQ(roomy.Data(),
              (Bytes{0, 0, 0, 0xC5, 2, 0, 0, 0, 9, 8, 0xF0, 0, 0, 0, 0x40, 1, 0, 0, 0, 0, 0, 0}));
    BYTE tooSmall[21];
    const BYTE data[1] = {1};
    // One data byte needs 21 bytes. The limit is the size passed in, 20, not the real size of the
    // array.
    EXPECT_EQ(constructor.WriteVC1SequenceLayer(tooSmall, 20, data, 1), MFX_ERR_NOT_ENOUGH_BUFFER);
    EXPECT_EQ(constructor.WriteVC1SequenceLayer(nullptr, 21, data, 1), MFX_ERR_NULL_PTR);
}

TEST(FrameConstructors, PendingHeaderAndTimesOfThePlainConstructors)
{
    CFrameConstructor base;
    mfxBitstream saved{};
    BYTE header[3] = {0xA, 0xB, 0xC};
    // The bitstream borrows the stack array, so it must not go to FreeConstructedBitstream.
    saved.Data = header;
    saved.DataLength = saved.MaxLength = 3;
    base.SaveSequenceHeader(&saved);
    mfxBitstream bs{};
    FakeSample sample(Bytes{1, 2});
    sample.SetTimes(-10000000);
    ASSERT_EQ(base.ConstructFrame(&sample, &bs), MFX_ERR_NONE);
    EXPECT_EQ(Output(bs), (Bytes{0xA, 0xB, 0xC, 1, 2}));
    // The start is negative and the stamp comes from start + 1, which is the stop time that
    // FakeSample reports.
    EXPECT_EQ(bs.TimeStamp, static_cast<mfxU64>(ReferenceTimeToMfxTime(-9999999)));
    sample.SetTimes(0, false);
    ASSERT_EQ(base.ConstructFrame(&sample, &bs), MFX_ERR_NONE);  // the pending header went with the first
    EXPECT_EQ(Output(bs), (Bytes{1, 2}));
    // A sample without a time gets a stamp with all bits set, so it cannot be mistaken for time 0.
    EXPECT_EQ(bs.TimeStamp, static_cast<mfxU64>(-1));
    // The plain constructor has no header to give, which differs from the H.265 one, where a
    // header may still arrive.
    EXPECT_EQ(base.GetSequenceHeader(&bs), MFX_ERR_UNSUPPORTED);

    // MPEG: the stored header goes in front of a first frame that does not start a sequence.
    const Bytes sequence = {0, 0, 1, 0xB3, 0x14, 0x00, 0xF0};
    CMPEGFrameConstructor mpeg(CMPEGFrameConstructor::STREAM_MPEG2, sequence.data(), int(sequence.size()));
    FakeSample picture(Bytes{0, 0, 1, 0x00, 7});
    ASSERT_EQ(mpeg.ConstructFrame(&picture, &bs), MFX_ERR_NONE);
    Bytes expected = sequence;
    expected.insert(expected.end(), {0, 0, 1, 0x00, 7});
    EXPECT_EQ(Output(bs), expected);
    // The same picture again comes out alone, as the stored header was used up by the first frame.
    ASSERT_EQ(mpeg.ConstructFrame(&picture, &bs), MFX_ERR_NONE);
    EXPECT_EQ(Output(bs), (Bytes{0, 0, 1, 0x00, 7}));
    // Reset makes the next frame a first frame again. That frame starts with the sequence header
    // itself, so the stored one must not be added a second time.
    mpeg.Reset();
    FakeSample starts(sequence);
    ASSERT_EQ(mpeg.ConstructFrame(&starts, &bs), MFX_ERR_NONE);
    EXPECT_EQ(Output(bs), sequence);
    // 0x41 shifted right by one is 32, a VPS. For H.264 the low five bits count: 0x67 gives 7, an
    // SPS, and 0x68 gives 8, a PPS, which does not start a sequence.
    EXPECT_TRUE(IsSequenceStart(CMPEGFrameConstructor::STREAM_H265, 0x41));
    EXPECT_TRUE(IsSequenceStart(CMPEGFrameConstructor::STREAM_H264, 0x67));
    EXPECT_FALSE(IsSequenceStart(CMPEGFrameConstructor::STREAM_H264, 0x68));
    FreeConstructedBitstream(&bs);
}

}  // namespace
