/*
 * Checks the writer that packs Annex B parameter sets into an hvcC configuration record and the
 * reader that takes such a record apart. Expected bytes are put together by hand from the same
 * units, with Entry giving the form each one has inside the record. The reader tests start from
 * records the writer made and then cut or alter them, so they depend on the writer tests passing.
 */
#include <gtest/gtest.h>

#include <vfwmsgs.h>

#include "hevcformat/hvcc.h"
#include "tests/hevcformat/stream_writer.h"

namespace {

Bytes Content(const CBuffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

HRESULT Build(const Bytes& input, CBuffer& out, eHEVCSTREAMKIND kind)
{
    return BuildHvcC(input.data(), static_cast<int>(input.size()), &out, kind);
}

const Bytes VPS = MakeVps(), SPS = MakeSps(), PPS = MakePps();
const Bytes PARAMETER_SETS = Join({VPS, SPS, PPS});

// A unit as the record holds it: its 16-bit length, then the unit without its start code.
Bytes Entry(const Bytes& annexB)
{
    // Only right for units with a 4-byte start code. A unit of 26 bytes has length 22, stored as
    // 00 16.
    const size_t length = annexB.size() - 4;
    Bytes entry = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    entry.insert(entry.end(), annexB.begin() + 4, annexB.end());
    return entry;
}

TEST(HvcCWriter, WritesTheBoxedRecordOfAMainProfileStream)
{
    CBuffer out;
    ASSERT_EQ(Build(PARAMETER_SETS, out, HEVCSTREAM_HVC1_ISO), S_OK);
    const Bytes record = Content(out);
    // The 8-byte box header, 23 fixed bytes, a 3-byte header for each of the three arrays, the
    // units without start codes, and a 2-byte length before each unit.
    const size_t expectedSize =
        8 + 23 + 3 * 3 + (VPS.size() - 4) + (SPS.size() - 4) + (PPS.size() - 4) + 3 * 2;
    ASSERT_EQ(record.size(), expectedSize);
    // The box size counts its own 8 bytes. Only its lowest byte is filled in here, so the whole
    // box has to stay below 256 bytes.
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 8),
              (Bytes{0, 0, 0, static_cast<uint8_t>(expectedSize), 'h', 'v', 'c', 'C'}));
    const Bytes header(record.begin() + 8, record.begin() + 8 + 23);
    // Main profile (compatible with 1 and 2), level 4.1, progressive and frame-only, 4:2:0, 8 bits,
    // sps_temporal_id_nesting_flag 1.
    EXPECT_EQ(header, (Bytes{0x01, 0x01, 0x60, 0x00, 0x00, 0x00, 0x90, 0,    0,    0,    0, 0,
                             123,  0xF0, 0x00, 0xFC, 0xFD, 0xF8, 0xF8, 0x00, 0x00, 0x07, 3}));
    // The first byte of an array joins the completeness bit 0x80 with the unit type: 0x80 + 32 is
    // 0xA0 for the VPS, then 0xA1 for the SPS and 0xA2 for the PPS. The next two bytes count the
    // units.
    Bytes arrays = {0xA0, 0, 1};
    for (const Bytes* unit : {&VPS, &SPS, &PPS}) {
        if (unit != &VPS)
            arrays.insert(arrays.end(), {static_cast<uint8_t>(unit == &SPS ? 0xA1 : 0xA2), 0, 1});
        const Bytes entry = Entry(*unit);
        arrays.insert(arrays.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(Bytes(record.begin() + 31, record.end()), arrays);
}

TEST(HvcCWriter, WritesEachFormOfTheRecord)
{
    CBuffer boxed, bare, hev1;
    ASSERT_EQ(Build(PARAMETER_SETS, boxed, HEVCSTREAM_HVC1_ISO), S_OK);
    ASSERT_EQ(Build(PARAMETER_SETS, bare, HEVCSTREAM_HVC1), S_OK);
    ASSERT_EQ(Build(PARAMETER_SETS, hev1, HEVCSTREAM_HEV1), S_OK);
    EXPECT_EQ(Bytes(boxed.GetData() + 8, boxed.GetData() + boxed.GetSize()), Content(bare));
    Bytes expected = Content(bare);
    // hev1 does not promise that every parameter set is in the record.
    const size_t vps = 23, sps = vps + 5 + VPS.size() - 4, pps = sps + 5 + SPS.size() - 4;
    // An array with one unit takes 5 bytes, 3 for its header and 2 for the length, plus the unit;
    // that is how the offsets step on. Only the completeness bit differs from hvc1.
    expected[vps] = 0x20;
    expected[sps] = 0x21;
    expected[pps] = 0x22;
    EXPECT_EQ(Content(hev1), expected);
    CBuffer hev1Iso, h265;
    ASSERT_EQ(Build(PARAMETER_SETS, hev1Iso, HEVCSTREAM_HEV1_ISO), S_OK);
    EXPECT_EQ(Bytes(hev1Iso.GetData() + 8, hev1Iso.GetData() + hev1Iso.GetSize()), expected);
    ASSERT_EQ(Build(PARAMETER_SETS, h265, HEVCSTREAM_H265), S_OK);
    // Asking for the Annex B kind still gives a record, the same as the bare hvc1 one.
    EXPECT_EQ(Content(h265), Content(bare));
}

TEST(HvcCWriter, PutsEveryUnitOfAKindInOneArray)
{
    PpsOptions second;
    second.initQpCode = 7;
    const Bytes secondPps = MakePps(second);
    const Bytes sei = AnnexB(39, {5, 3, 1, 2, 3, 0x80});
    // 3-byte start codes count as well as 4-byte ones.
    Bytes input = Join({VPS, sei, SPS, PPS, secondPps});
    // Takes the first zero off the SEI's start code, which leaves 00 00 01. The expected entry
    // stays the same, since start codes are not stored.
    input.erase(input.begin() + static_cast<long>(VPS.size()));
    CBuffer out;
    ASSERT_EQ(Build(input, out, HEVCSTREAM_HVC1), S_OK);
    const Bytes record = Content(out);
    EXPECT_EQ(record[22], 4);
    // Skips the fixed part and the VPS and SPS arrays. Both PPS units then share one array with
    // the count 2, in the order they had in the stream.
    size_t pos = 23 + 5 + VPS.size() - 4 + 5 + SPS.size() - 4;
    EXPECT_EQ(Bytes(record.begin() + static_cast<long>(pos), record.begin() + static_cast<long>(pos) + 3),
              (Bytes{0xA2, 0, 2}));
    pos += 3;
    Bytes ppsEntries = Entry(PPS);
    const Bytes secondEntry = Entry(secondPps);
    ppsEntries.insert(ppsEntries.end(), secondEntry.begin(), secondEntry.end());
    EXPECT_EQ(Bytes(record.begin() + static_cast<long>(pos),
                    record.begin() + static_cast<long>(pos + ppsEntries.size())),
              ppsEntries);
    pos += ppsEntries.size();
    // The prefix SEI comes last, never marked complete.
    Bytes seiArray = {0x27, 0, 1};
    const Bytes seiEntry = Entry(sei);
    seiArray.insert(seiArray.end(), seiEntry.begin(), seiEntry.end());
    EXPECT_EQ(Bytes(record.begin() + static_cast<long>(pos), record.end()), seiArray);
}

TEST(HvcCWriter, RefusesInputItCannotDescribe)
{
    CBuffer out;
    ASSERT_EQ(out.SetData("keep", 4), S_OK);
    EXPECT_EQ(Build(Join({VPS, SPS, MakeSlice(19, 2)}), out, HEVCSTREAM_HVC1_ISO), E_INVALIDARG);
    // The output buffer is replaced on success only, so the old content must survive the missing
    // PPS.
    EXPECT_EQ(Content(out), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(BuildHvcC(nullptr, 10, &out, HEVCSTREAM_HVC1), E_POINTER);
    EXPECT_EQ(
        BuildHvcC(PARAMETER_SETS.data(), static_cast<int>(PARAMETER_SETS.size()), nullptr, HEVCSTREAM_HVC1),
        E_POINTER);

    // A unit of 65,536 bytes does not fit nalUnitLength.
    Bytes bigSei = AnnexB(39, Bytes(65536 - 2, 0x55));
    EXPECT_EQ(Build(Join({PARAMETER_SETS, bigSei}), out, HEVCSTREAM_HVC1), E_INVALIDARG);
    // The unit header adds 2 bytes to the payload: 65,534 + 2 was one too many, and 65,533 + 2 =
    // 65,535 just fits into 16 bits.
    bigSei.pop_back();
    EXPECT_EQ(Build(Join({PARAMETER_SETS, bigSei}), out, HEVCSTREAM_HVC1), S_OK);

    // 65,536 units of one kind do not fit numNalus.
    const Bytes sei = AnnexB(39, {0x55});
    Bytes many = PARAMETER_SETS;
    for (int i = 0; i < 65536; ++i)
        many.insert(many.end(), sei.begin(), sei.end());
    EXPECT_EQ(Build(many, out, HEVCSTREAM_HVC1), E_INVALIDARG);
    many.resize(many.size() - sei.size());
    ASSERT_EQ(Build(many, out, HEVCSTREAM_HVC1), S_OK);
    // Each SEI entry takes 5 bytes: 2 for the length, 2 for the unit header and 1 for the payload.
    // The SEI array is the last one, so its 3-byte header lies directly before the final 65,535
    // entries.
    EXPECT_EQ(Bytes(out.GetData() + out.GetSize() - 65535 * 5 - 3, out.GetData() + out.GetSize() - 65535 * 5),
              (Bytes{0x27, 0xFF, 0xFF}));
}

TEST(HvcCReader, ReadsBackWhatTheWriterWrote)
{
    // One boxed and one bare form: the reader is not told which it gets and has to find out from
    // the bytes.
    for (const eHEVCSTREAMKIND kind : {HEVCSTREAM_HVC1_ISO, HEVCSTREAM_HEV1}) {
        CBuffer record, annexB;
        ASSERT_EQ(Build(PARAMETER_SETS, record, kind), S_OK);
        ASSERT_EQ(HvcCToAnnexB(record.GetData(), record.GetSize(), &annexB), S_OK);
        EXPECT_EQ(Content(annexB), PARAMETER_SETS);

        HvcCInfo info;
        ASSERT_EQ(info.ParseHvcC(record.GetData(), record.GetData() + record.GetSize()), S_OK);
        EXPECT_EQ(info.configurationVersion, 1);
        EXPECT_EQ(info.nalLengthSize, 4);
        EXPECT_EQ(info.general_profile_idc, 1);
        EXPECT_EQ(info.general_level_idc, 123);
    }
    HvcCInfo fresh;
    EXPECT_EQ(fresh.configurationVersion, 0xFF);
    EXPECT_EQ(fresh.nalLengthSize, 4);
}

TEST(HvcCReader, RefusesRecordsThatDoNotHoldTogether)
{
    CBuffer record;
    ASSERT_EQ(Build(PARAMETER_SETS, record, HEVCSTREAM_HVC1), S_OK);
    const Bytes good = Content(record);
    auto read = [](const Bytes& data) {
        HvcCInfo info;
        return info.ParseHvcC(data.data(), data.data() + data.size());
    };
    EXPECT_EQ(read(Bytes(good.begin(), good.begin() + 22)), E_FAIL);
    EXPECT_EQ(read(Bytes(good.begin(), good.begin() + 23 + 2)), E_FAIL);  // an array header cut short
    EXPECT_EQ(read(Bytes(good.begin(), good.begin() + 23 + 4)), E_FAIL);  // a length cut short
    EXPECT_EQ(read(Bytes(good.begin(), good.end() - 1)), E_FAIL);         // a unit cut short
    Bytes fewerArrays = good;
    fewerArrays[22] = 2;
    // Bytes behind the announced number of arrays are ignored, so the third array is simply not
    // read.
    EXPECT_EQ(read(fewerArrays), S_OK);

    // The first argument is the size written into the box, the second the number of bytes really
    // kept, so the two can disagree.
    auto boxed = [&](uint32_t size, size_t keep) {
        Bytes box = {static_cast<uint8_t>(size >> 24),
                     static_cast<uint8_t>(size >> 16),
                     static_cast<uint8_t>(size >> 8),
                     static_cast<uint8_t>(size),
                     'h',
                     'v',
                     'c',
                     'C'};
        box.insert(box.end(), good.begin(), good.end());
        box.resize(keep);
        return box;
    };
    const auto size = static_cast<uint32_t>(good.size() + 8);
    EXPECT_EQ(read(boxed(size, size)), S_OK);
    EXPECT_EQ(read(boxed(8, size)), VFW_E_INVALID_MEDIA_TYPE);
    EXPECT_EQ(read(boxed(size + 1, size)), VFW_E_INVALID_MEDIA_TYPE);
    // The box is consistent but holds 22 bytes, one short of the fixed part. The reader stops at
    // the end of the box, not of the buffer, and a fault inside the record gives E_FAIL where a
    // bad box gives VFW_E_INVALID_MEDIA_TYPE.
    EXPECT_EQ(read(boxed(8 + 22, size)), E_FAIL);
    const Bytes whole = boxed(size, size);
    EXPECT_EQ(read(Bytes(whole.begin() + 2, whole.end())), VFW_E_INVALID_MEDIA_TYPE);  // no room for the size

    CBuffer out;
    const Bytes shortBox = boxed(8, size);
    EXPECT_EQ(HvcCToAnnexB(shortBox.data(), static_cast<int>(shortBox.size()), &out),
              VFW_E_INVALID_MEDIA_TYPE);
    // The same cut gives E_FAIL from ParseHvcC above; the conversion reports it as a bad media
    // type.
    EXPECT_EQ(HvcCToAnnexB(good.data(), 22, &out), VFW_E_INVALID_MEDIA_TYPE);
}

}  // namespace
