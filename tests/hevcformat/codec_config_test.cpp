/*
 * Checks how codec data is found in, and written to, the format block of a DirectShow media type.
 * MakeVideoInfo builds a type with chosen bytes behind its video header; Header, Behind and Vih
 * then read the result back, the first through the library and the other two straight from the
 * block. The conversion test reuses one type for a chain of steps, so every step there depends on
 * the result of the one before.
 */
#include <windows.h>

#include <dshow.h>
#include <dvdmedia.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <vfwmsgs.h>

#include "common/baseclasses/mtype.h"
#include "hevcformat/codec_config.h"
#include "hevcformat/mini_parser.h"
#include "hevcformat/subtypes.h"
#include "tests/hevcformat/stream_writer.h"

namespace {

const Bytes PARAMETER_SETS = Join({MakeVps(), MakeSps(), MakePps()});

// A VIDEOINFOHEADER type with these bytes behind its header; biSize as given, or 40 plus their count.
void MakeVideoInfo(CMediaType& type, const GUID& subtype, const Bytes& behind, long biSize = -1)
{
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    // This replaces the block the type held before, so a pointer or Vih reference taken earlier
    // must not be used after another call with the same type.
    BYTE* block = type.AllocFormatBuffer(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + behind.size()));
    ASSERT_TRUE(block);
    memset(block, 0, sizeof(VIDEOINFOHEADER));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    // The bytes behind the header are announced through biSize: 3 bytes give 43. Passing biSize
    // separately lets a test announce more or fewer bytes than the block holds.
    vih->bmiHeader.biSize = static_cast<DWORD>(biSize >= 0 ? biSize : 40 + static_cast<long>(behind.size()));
    vih->bmiHeader.biWidth = 1920;
    vih->bmiHeader.biHeight = 1080;
    vih->AvgTimePerFrame = 400000;
    if (!behind.empty())
        memcpy(block + sizeof(VIDEOINFOHEADER), behind.data(), behind.size());
}

Bytes Header(const AM_MEDIA_TYPE& type, HRESULT expected = S_OK)
{
    // The start values are junk on purpose, so a call that reports success without setting both
    // outputs is noticed.
    BYTE* header = reinterpret_cast<BYTE*>(1);
    DWORD length = 7;
    EXPECT_EQ(GetSequenceHeader(&type, &header, &length), expected);
    if (FAILED(expected))
        return {};
    return Bytes(header, header + length);
}

Bytes Behind(const CMediaType& type)
{
    // Runs to the end of the block and ignores biSize, so it shows what was really stored even if
    // the header announces something else.
    return Bytes(type.Format() + sizeof(VIDEOINFOHEADER), type.Format() + type.FormatLength());
}

const VIDEOINFOHEADER& Vih(const CMediaType& type)
{
    return *reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
}

TEST(SequenceHeader, LiesBehindTheVideoHeader)
{
    CMediaType type;
    MakeVideoInfo(type, FourccSubtype(FOURCC_h265), {});
    BYTE* header = nullptr;
    DWORD length = 9;
    ASSERT_EQ(GetSequenceHeader(&type, &header, &length), S_OK);
    // An empty header is still a success: the pointer lies just past the 88-byte VIDEOINFOHEADER
    // and the length is 0.
    EXPECT_EQ(header, type.Format() + 88);
    EXPECT_EQ(length, 0u);

    MakeVideoInfo(type, FourccSubtype(FOURCC_h265), {1, 2, 3});
    EXPECT_EQ(Header(type), (Bytes{1, 2, 3}));
    // A biSize below 40 has nothing behind it; one that passes the block is refused.
    MakeVideoInfo(type, FourccSubtype(FOURCC_h265), {1, 2, 3}, 30);
    EXPECT_EQ(Header(type), Bytes{});
    MakeVideoInfo(type, FourccSubtype(FOURCC_h265), {1, 2, 3}, 44);
    // 44 - 40 announces 4 bytes where the block has 3.
    Header(type, VFW_E_INVALID_MEDIA_TYPE);
    // The K264 form counts its own 16-bit length.
    MakeVideoInfo(type, FourccSubtype(MakeFourcc('K', '2', '6', '4')), {5, 0, 7, 8, 9, 10});
    // The length is little-endian and includes its own two bytes: 5 - 2 leaves 7, 8, 9, and the 10
    // stays out.
    EXPECT_EQ(Header(type), (Bytes{7, 8, 9}));

    CMediaType mpeg2;
    mpeg2.SetFormatType(&FORMAT_MPEG2Video);
    BYTE* block = mpeg2.AllocFormatBuffer(135);
    memset(block, 0, 135);
    // The sequence header of MPEG2VIDEOINFO starts at offset 132, but 135 bytes are still less
    // than the whole structure. With 140 bytes there is room for 140 - 132 = 8, so a
    // cbSequenceHeader of 8 passes below and 9 is refused.
    Header(mpeg2, VFW_E_TYPE_NOT_ACCEPTED);
    block = mpeg2.ReallocFormatBuffer(140);
    reinterpret_cast<MPEG2VIDEOINFO*>(block)->cbSequenceHeader = 8;
    const Bytes sequenceHeader{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    std::copy(sequenceHeader.begin(), sequenceHeader.end(), block + 132);
    EXPECT_EQ(Header(mpeg2), sequenceHeader);
    reinterpret_cast<MPEG2VIDEOINFO*>(block)->cbSequenceHeader = 9;
    Header(mpeg2, VFW_E_INVALID_MEDIA_TYPE);

    CMediaType vih2;
    vih2.SetFormatType(&FORMAT_VideoInfo2);
    block = vih2.AllocFormatBuffer(114);
    memset(block, 0, 114);
    // 42 - 40 announces the two bytes behind the 112-byte VIDEOINFOHEADER2. Cutting the block to
    // 111 bytes later makes it too short for the header itself, which gives a different error from
    // a wrong biSize.
    reinterpret_cast<VIDEOINFOHEADER2*>(block)->bmiHeader.biSize = 42;
    block[112] = 0x5A;
    block[113] = 0xA5;
    EXPECT_EQ(Header(vih2), (Bytes{0x5A, 0xA5}));
    vih2.ReallocFormatBuffer(111);
    Header(vih2, VFW_E_TYPE_NOT_ACCEPTED);

    CMediaType other;
    other.SetFormatType(&FORMAT_WaveFormatEx);
    header = reinterpret_cast<BYTE*>(1);
    length = 3;
    EXPECT_EQ(GetSequenceHeader(&other, &header, &length), VFW_E_INVALID_MEDIA_TYPE);
    // A refused type also clears both outputs, so no stale pointer is left with the caller.
    EXPECT_EQ(header, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(GetSequenceHeader(nullptr, &header, &length), E_POINTER);

    EXPECT_EQ(GetVideoFormatKind(&FORMAT_VideoInfo), 1);
    EXPECT_EQ(GetVideoFormatKind(&FORMAT_VideoInfo2), 2);
    EXPECT_EQ(GetVideoFormatKind(&FORMAT_MPEG2Video), 3);
    EXPECT_EQ(GetVideoFormatKind(&FORMAT_WaveFormatEx), 0);
}

TEST(CodecConfigRecord, UnwrapsTheBoxOfIsoSubtypes)
{
    CBuffer boxed, bare;
    ASSERT_EQ(BuildHvcC(PARAMETER_SETS.data(), static_cast<int>(PARAMETER_SETS.size()), &boxed,
                        HEVCSTREAM_HVC1_ISO),
              S_OK);
    ASSERT_EQ(
        BuildHvcC(PARAMETER_SETS.data(), static_cast<int>(PARAMETER_SETS.size()), &bare, HEVCSTREAM_HVC1),
        S_OK);
    const Bytes box(boxed.GetData(), boxed.GetData() + boxed.GetSize());
    const Bytes record(bare.GetData(), bare.GetData() + bare.GetSize());
    auto config = [](const CMediaType& type, HRESULT expected = S_OK) {
        BYTE* data = nullptr;
        DWORD length = 0;
        EXPECT_EQ(GetCodecConfigRecord(&type, &data, &length), expected);
        return SUCCEEDED(expected) ? Bytes(data, data + length) : Bytes();
    };
    CMediaType type;
    MakeVideoInfo(type, IsoMediaSubtype(FOURCC_hvc1), box);
    EXPECT_EQ(config(type), record);
    MakeVideoInfo(type, FourccSubtype(FOURCC_hvc1), box);
    // The same bytes under the plain FOURCC subtype come back with the box still on: the subtype
    // decides whether to unwrap, not the content.
    EXPECT_EQ(config(type), box);
    Bytes broken = box;
    // The box now claims one byte more than there is. Writing only the lowest size byte is enough
    // as long as the box stays below 255 bytes.
    broken[3] = static_cast<uint8_t>(box.size() + 1);
    MakeVideoInfo(type, IsoMediaSubtype(FOURCC_HEV1), broken);
    config(type, VFW_E_INVALID_MEDIA_TYPE);
    MakeVideoInfo(type, IsoMediaSubtype(FOURCC_HEV1), Bytes(box.begin() + 2, box.end()));
    config(type, VFW_E_INVALID_MEDIA_TYPE);
}

TEST(ConvertHevcMediaType, MovesBetweenTheStreamForms)
{
    CBuffer boxed;
    ASSERT_EQ(BuildHvcC(PARAMETER_SETS.data(), static_cast<int>(PARAMETER_SETS.size()), &boxed,
                        HEVCSTREAM_HVC1_ISO),
              S_OK);
    const Bytes box(boxed.GetData(), boxed.GetData() + boxed.GetSize());
    const Bytes record(box.begin() + 8, box.end());

    CMediaType type;
    MakeVideoInfo(type, FourccSubtype(FOURCC_h265), PARAMETER_SETS);
    ASSERT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HVC1_ISO), S_OK);
    EXPECT_EQ(*type.Subtype(), IsoMediaSubtype(FOURCC_hvc1));
    EXPECT_EQ(Vih(type).bmiHeader.biCompression, FOURCC_hvc1);
    // The format block has grown or shrunk with the new codec data, so biSize has to follow, while
    // the other header fields such as the frame time are kept.
    EXPECT_EQ(Vih(type).bmiHeader.biSize, 40 + box.size());
    EXPECT_EQ(Vih(type).AvgTimePerFrame, 400000);
    EXPECT_EQ(Behind(type), box);

    ASSERT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HVC1), S_OK);
    EXPECT_EQ(*type.Subtype(), FourccSubtype(FOURCC_hvc1));
    EXPECT_EQ(Behind(type), record);

    ASSERT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HEV1_ISO), S_OK);
    EXPECT_EQ(*type.Subtype(), IsoMediaSubtype(FOURCC_hev1));
    EXPECT_EQ(Vih(type).bmiHeader.biCompression, FOURCC_hev1);
    EXPECT_EQ(Behind(type), box);  // the record keeps its completeness bits when only its box changes

    ASSERT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HEV1_ISO), S_OK);  // already in that form
    EXPECT_EQ(Behind(type), box);

    // Back to Annex B, the record yields the very bytes the chain began with, start codes
    // included.
    ASSERT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_H265), S_OK);
    EXPECT_EQ(*type.Subtype(), FourccSubtype(FOURCC_h265));
    EXPECT_EQ(Vih(type).bmiHeader.biCompression, FOURCC_h265);
    EXPECT_EQ(Behind(type), PARAMETER_SETS);
    EXPECT_EQ(Vih(type).bmiHeader.biWidth, 1920);

    // From Annex B straight to hev1: the writer's own record, not marked complete.
    ASSERT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HEV1), S_OK);
    // In the bare record the first array follows 23 fixed bytes. 0x20 is unit type 32, the VPS,
    // without the completeness bit; with it the byte would be 0xA0.
    EXPECT_EQ(Behind(type)[23], 0x20);
}

TEST(ConvertHevcMediaType, LeavesTheTypeAsItWasOnFailure)
{
    CMediaType type;
    EXPECT_EQ(ConvertHevcMediaType(nullptr, HEVCSTREAM_HVC1), E_POINTER);
    MakeVideoInfo(type, FourccSubtype(FOURCC_h265), PARAMETER_SETS);
    EXPECT_EQ(ConvertHevcMediaType(&type, static_cast<eHEVCSTREAMKIND>(5)), E_INVALIDARG);

    const Bytes noPps = Join({MakeVps(), MakeSps(), MakeSlice(19, 2)});
    MakeVideoInfo(type, FourccSubtype(FOURCC_h265), noPps);
    // Without a PPS no record can be built. The checks below show that the failure leaves both
    // subtype and codec data untouched.
    EXPECT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HVC1), E_INVALIDARG);
    EXPECT_EQ(*type.Subtype(), FourccSubtype(FOURCC_h265));
    EXPECT_EQ(Behind(type), noPps);

    MakeVideoInfo(type, FourccSubtype(FOURCC_h265), {});
    // No codec data at all is reported as a bad media type, unlike the incomplete set above, which
    // is a bad argument.
    EXPECT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HVC1), VFW_E_INVALID_MEDIA_TYPE);
    MakeVideoInfo(type, IsoMediaSubtype(FOURCC_hvc1), {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HVC1), VFW_E_INVALID_MEDIA_TYPE);
    MakeVideoInfo(type, FourccSubtype(MakeFourcc('a', 'v', 'c', '1')), PARAMETER_SETS);
    // The subtype alone rules this out: the bytes behind the header are good HEVC parameter sets.
    EXPECT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_HVC1), VFW_E_INVALID_MEDIA_TYPE);
    EXPECT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_H265), VFW_E_INVALID_MEDIA_TYPE);
    MakeVideoInfo(type, FourccSubtype(FOURCC_hvc1), Bytes(22, 0));  // shorter than a record
    EXPECT_EQ(ConvertHevcMediaType(&type, HEVCSTREAM_H265), VFW_E_INVALID_MEDIA_TYPE);
    EXPECT_EQ(*type.Subtype(), FourccSubtype(FOURCC_hvc1));
}

TEST(MiniParserMediaType, CarriesTheParameterSetsThatParseKept)
{
    CMiniParserH265 parser;
    const Bytes stream = Join({PARAMETER_SETS, MakeSlice(19, 2)});
    // The slice behind the parameter sets is parsed along with them but must not turn up in the
    // media type.
    ASSERT_EQ(parser.Parse(stream.data(), static_cast<int>(stream.size())), 0);
    CMediaType type;
    ASSERT_EQ(parser.GetMediaType(&type), S_OK);
    EXPECT_EQ(*type.Type(), MEDIATYPE_Video);
    EXPECT_EQ(*type.Subtype(), FourccSubtype(FOURCC_H265));
    EXPECT_EQ(*type.FormatType(), FORMAT_VideoInfo);
    EXPECT_TRUE(type.IsTemporalCompressed());
    EXPECT_EQ(Vih(type).bmiHeader.biCompression, FOURCC_H265);
    EXPECT_EQ(Vih(type).bmiHeader.biSize, 40 + PARAMETER_SETS.size());
    EXPECT_EQ(Vih(type).bmiHeader.biHeight, 1080);
    // Counted in units of 100 ns: 10,000,000 / 30, rounded down.
    EXPECT_EQ(Vih(type).AvgTimePerFrame, 333333);
    EXPECT_EQ(Behind(type), PARAMETER_SETS);
    EXPECT_EQ(parser.GetMediaType(nullptr), E_POINTER);
}

}  // namespace
