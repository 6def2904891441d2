/*
 * Checks the adapter that turns an SDK bitstream into either plain Annex B data or units behind
 * 4-byte lengths. Conversion cases wrap bytes in a Bitstream, run them through Adapt and compare
 * the piece handed back. The work is done in the bitstream's own buffer, so the spare room behind
 * the data and the DataLength left afterwards are checked too.
 */
#include <gtest/gtest.h>

#include "hevcformat/bitstream_adapter.h"
#include "tests/hevcformat/stream_writer.h"

namespace {

const Bytes VPS = MakeVps(), SPS = MakeSps(), PPS = MakePps();
const Bytes IDR = MakeSlice(19, 2);
const Bytes HEADER = Join({VPS, SPS, PPS});

// An SDK bitstream over a copy of the data, with room to spare.
struct Bitstream {
    // Data points into this object's own buffer, so it is set after the resize, which may move the
    // bytes. A copied Bitstream would still point at the first one's buffer.
    explicit Bitstream(const Bytes& data, size_t spare = 16, uint8_t fill = 0) : buffer(data)
    {
        buffer.resize(data.size() + spare, fill);
        bs.Data = buffer.data();
        bs.DataLength = static_cast<mfxU32>(data.size());
        bs.MaxLength = static_cast<mfxU32>(buffer.size());
    }
    Bytes buffer;
    mfxBitstream bs = {};
};

struct Sample {
    int status;
    Bytes payload;
};

Sample Adapt(CH265BitstreamAdapter& adapter, Bitstream& b)
{
    BYTE* piece = b.bs.Data;
    DWORD length = b.bs.DataLength;
    // The piece goes in covering the whole bitstream and comes back as the part to deliver. It is
    // copied out at once, because it may point into the buffer of b.
    const int status = adapter.AdaptBitstream(&b.bs, &piece, &length, TRUE);
    return {status, status == 0 ? Bytes(piece, piece + length) : Bytes()};
}

// The unit behind its 4-byte big-endian length.
Bytes Prefixed(const Bytes& annexB, size_t startCodeLength = 4)
{
    // The start code is not counted: 4 + 300 bytes give the length 300, written as 00 00 01 2C.
    const size_t length = annexB.size() - startCodeLength;
    Bytes out = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                 static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    out.insert(out.end(), annexB.begin() + static_cast<long>(startCodeLength), annexB.end());
    return out;
}

// A length-prefixed adapter that leaves out the header.
struct LengthPrefixed : CH265BitstreamAdapter {
    explicit LengthPrefixed(const Bytes& header) : CH265BitstreamAdapter(TRUE, nullptr)
    {
        CBuffer buffer;
        EXPECT_EQ(buffer.SetData(header.data(), static_cast<int>(header.size())), S_OK);
        EXPECT_EQ(SetSequenceHeader(header.empty() ? nullptr : &buffer), S_OK);
    }
};

TEST(BitstreamAdapter, LeavesOutTheStoredParameterSets)
{
    LengthPrefixed adapter(HEADER);
    Bitstream b(Join({HEADER, IDR}));
    const Sample sample = Adapt(adapter, b);
    EXPECT_EQ(sample.status, 0);
    EXPECT_EQ(sample.payload, Prefixed(IDR));
    EXPECT_TRUE(adapter.IsKeyFrame(&b.bs));
}

TEST(BitstreamAdapter, KeepsParameterSetsThatDifferFromTheStoredOnes)
{
    Bytes other = HEADER;
    // One flipped bit in the last byte of the PPS is enough to keep the VPS and SPS as well,
    // although those two still match: the stored header counts as a whole.
    other.back() ^= 1;
    LengthPrefixed adapter(other);
    Bitstream b(Join({HEADER, IDR}));
    EXPECT_EQ(Adapt(adapter, b).payload, Join({Prefixed(VPS), Prefixed(SPS), Prefixed(PPS), Prefixed(IDR)}));
    EXPECT_EQ(b.bs.DataLength, HEADER.size() + IDR.size());
}

TEST(BitstreamAdapter, WidensThreeByteStartCodes)
{
    // VPS behind 00 00 01, then the IDR behind 00 00 01: two codes to widen.
    const Bytes vps3(VPS.begin() + 1, VPS.end()), idr3(IDR.begin() + 1, IDR.end());
    LengthPrefixed adapter(Bytes{});
    Bitstream b(Join({vps3, idr3}));
    EXPECT_EQ(Adapt(adapter, b).payload, Join({Prefixed(vps3, 3), Prefixed(idr3, 3)}));
    // Each code grows from three bytes to a 4-byte length, so the data ends up two bytes longer,
    // taken from the spare 16.
    EXPECT_EQ(b.bs.DataLength, vps3.size() + idr3.size() + 2);

    // With no room left the code cannot grow.
    Bitstream full(Join({VPS, idr3}), 0);
    EXPECT_EQ(Adapt(adapter, full).status, MFX_ERR_NOT_ENOUGH_BUFFER);
}

TEST(BitstreamAdapter, WidensTheFirstCodeBehindTheHeaderInPlace)
{
    const Bytes idr3(IDR.begin() + 1, IDR.end());
    LengthPrefixed adapter(HEADER);
    // There is no spare room, yet this works: the left-out PPS gives up its last byte, which
    // together with the 3-byte code holds the 4-byte length, so DataLength stays the same.
    Bitstream b(Join({HEADER, idr3}), 0);
    const Sample sample = Adapt(adapter, b);
    EXPECT_EQ(sample.status, 0);
    EXPECT_EQ(sample.payload, Prefixed(idr3, 3));
    EXPECT_EQ(b.bs.DataLength, HEADER.size() + idr3.size());
    // The length field starts on the last byte of the left-out header.
    EXPECT_EQ(b.buffer[HEADER.size() - 1], 0);
}

TEST(BitstreamAdapter, PassesShortAndUnframedDataAsItIs)
{
    LengthPrefixed adapter(Bytes{});
    Bitstream tiny(Bytes{0, 0, 1, 0x26});
    EXPECT_EQ(Adapt(adapter, tiny).status, MFX_ERR_NOT_ENOUGH_BUFFER);
    const Bytes noStartCode = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    Bitstream plain(noStartCode);
    EXPECT_EQ(Adapt(adapter, plain).payload, noStartCode);
    mfxBitstream empty = {};
    BYTE* piece = nullptr;
    DWORD length = 0;
    EXPECT_EQ(adapter.AdaptBitstream(&empty, &piece, &length, TRUE), MFX_ERR_NOT_ENOUGH_BUFFER);

    // A start code in the last bytes is not one, and the search does not run past the data into bytes
    // that would make it one.
    const Bytes tail = Join({IDR, Bytes{0, 0, 1}});
    // The trailing 00 00 01 is counted in the IDR's length. To a search that read past DataLength,
    // the 0x40 fill would look like the first byte of another unit.
    Bitstream b(tail, 16, 0x40);
    EXPECT_EQ(Adapt(adapter, b).payload, Prefixed(tail));
    EXPECT_EQ(b.bs.DataLength, tail.size());
}

TEST(BitstreamAdapter, PassesAnnexBThroughInItsOwnMode)
{
    CH265BitstreamAdapter adapter(FALSE, nullptr);
    CBuffer header;
    ASSERT_EQ(header.SetData(HEADER.data(), static_cast<int>(HEADER.size())), S_OK);
    ASSERT_EQ(adapter.SetSequenceHeader(&header), S_OK);
    const Bytes data = Join({HEADER, IDR});
    Bitstream b(data);
    EXPECT_EQ(Adapt(adapter, b).payload, data);
    // A header is stored here as well, but in this mode it is not cut from the output and the
    // buffer keeps its bytes.
    EXPECT_EQ(Bytes(b.buffer.begin(), b.buffer.begin() + static_cast<long>(data.size())), data);
}

TEST(BitstreamAdapter, TellsRandomAccessPointsByTheirFirstDecidingUnit)
{
    const Bytes aud = AnnexB(35, {0x50}), sei = AnnexB(39, {5, 1, 0x11, 0x80});
    // The delimiter, SEI and PPS decide nothing. A type 21 slice alone is no key frame, yet the
    // same slice behind an SPS is, and a VPS that follows a slice changes nothing.
    const struct {
        Bytes data;
        BOOL key;
    } cases[] = {
        {Join({aud, MakeSlice(1, 1)}), FALSE},
        {Join({sei, MakeSlice(19, 2)}), TRUE},
        {MakeSlice(21, 2), FALSE},
        {MakeSlice(20, 2), FALSE},
        {Join({PPS, MakeSlice(0, 1)}), FALSE},
        {Join({aud, SPS, PPS, MakeSlice(21, 2)}), TRUE},
        {Join({MakeSlice(1, 1), VPS}), FALSE},
        {Bytes{}, FALSE},
    };
    CH265BitstreamAdapter adapter(TRUE, nullptr);
    for (const auto& c : cases) {
        Bitstream b(c.data);
        EXPECT_EQ(adapter.IsKeyFrame(&b.bs), c.key);
    }
    CBitstreamAdapter& base = adapter;
    mfxBitstream none = {};
    EXPECT_FALSE(base.IsKeyFrame(&none));
}

}  // namespace
