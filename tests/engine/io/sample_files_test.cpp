// The sample files, through real files: YUV pictures and bitstreams written and read back, the duplicate
// writer's second file, the frame-by-frame H.264 reader over an ffmpeg stream, and short files.
#include "engine/io/sample_files.h"

#include "tests/support/host.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// An NV12 or YV12 surface in one block, with a crop rectangle inside a larger picture.
struct Surface {
    // Allocates more than the 1.5 bytes per pixel that either format needs and fills it with 0xEE,
    // so a write past the picture can be seen. The plane pointers point into `bytes`, so a copied
    // Surface would still point at the original's memory.
    Surface(mfxU32 fourcc, int width, int height, int pitch)
        : bytes(static_cast<size_t>(pitch) * height * 2, 0xEE)
    {
        s.Info.FourCC = fourcc;
        s.Info.Width = static_cast<mfxU16>(width);
        s.Info.Height = static_cast<mfxU16>(height);
        s.Data.Pitch = static_cast<mfxU16>(pitch);
        s.Data.Y = bytes.data();
        if (fourcc == MFX_FOURCC_NV12) {
            s.Data.UV = s.Data.Y + pitch * height;
        } else {
            // In YV12 memory V comes before U, each with half the pitch and half the height. With
            // pitch 12 and height 6, V starts at 72 and U at 72 + 18 = 90.
            s.Data.V = s.Data.Y + pitch * height;
            s.Data.U = s.Data.V + pitch / 2 * height / 2;
        }
    }
    // A surface on which this is not called keeps a zero crop size.
    void Crop(int x, int y, int w, int h)
    {
        s.Info.CropX = static_cast<mfxU16>(x), s.Info.CropY = static_cast<mfxU16>(y);
        s.Info.CropW = static_cast<mfxU16>(w), s.Info.CropH = static_cast<mfxU16>(h);
    }
    mfxFrameSurface1 s{};
    Bytes bytes;
};

std::wstring Wide(const std::filesystem::path& p)
{
    return p.wstring();
}

TEST(SampleFiles, Nv12PicturesRoundTripAsPlanarFiles)
{
    ScratchFolder folder;
    Surface picture(MFX_FOURCC_NV12, 8, 6, 12);
    // The block has 144 bytes, so each byte holds its own offset and no two are alike. A read from
    // a wrong row or column therefore gives a wrong value.
    std::iota(picture.bytes.begin(), picture.bytes.end(), static_cast<uint8_t>(0));
    picture.Crop(2, 2, 4, 4);

    CSmplYUVWriter writer;
    ASSERT_EQ(writer.Init(Wide(folder.Path("out.yuv")).c_str()), MFX_ERR_NONE);
    ASSERT_EQ(writer.WriteNextFrame(&picture.s), MFX_ERR_NONE);
    // The file must be closed before it is read back, or buffered rows could be missing.
    writer.Close();
    // Planar Y, U, V of the crop: luma rows 2..5 at column 2; chroma rows 1..2, U the even bytes, V the odd.
    Bytes expected;
    const uint8_t* y = picture.s.Data.Y;
    const uint8_t* uv = picture.s.Data.UV;
    for (int r = 2; r < 6; ++r) {
        expected.insert(expected.end(), y + r * 12 + 2, y + r * 12 + 6);
    }
    // Plane 0 takes U and plane 1 takes V. For row 1 that is uv[14] and uv[16], then uv[15] and
    // uv[17] in the second pass. With 16 luma bytes the file has 24 bytes.
    for (int plane = 0; plane < 2; ++plane) {
        for (int r = 1; r < 3; ++r) {
            expected.push_back(uv[r * 12 + 2 + plane]);
            expected.push_back(uv[r * 12 + 4 + plane]);
        }
    }
    EXPECT_EQ(folder.Read("out.yuv"), expected);

    // Read back as a YV12 file into an NV12 surface and into a YV12 surface.
    for (mfxU32 fourcc : {MFX_FOURCC_NV12, MFX_FOURCC_YV12}) {
        CSmplYUVReader reader;
        // The file holds U before V although it is opened as YV12, and the checks below expect U
        // and V each in its own place. The order in the file is thus not the order of the planes
        // in a YV12 surface.
        ASSERT_EQ(reader.Init(Wide(folder.Path("out.yuv")).c_str(), MFX_FOURCC_YV12), MFX_ERR_NONE);
        Surface back(fourcc, 8, 6, 12);
        back.Crop(2, 2, 4, 4);
        ASSERT_EQ(reader.LoadNextFrame(&back.s), MFX_ERR_NONE);
        for (int r = 2; r < 6; ++r) {
            EXPECT_EQ(Bytes(back.s.Data.Y + r * 12 + 2, back.s.Data.Y + r * 12 + 6),
                      Bytes(y + r * 12 + 2, y + r * 12 + 6));
        }
        for (int r = 1; r < 3; ++r) {
            for (int i = 0; i < 2; ++i) {
                const uint8_t u = uv[r * 12 + 2 + 2 * i], v = uv[r * 12 + 3 + 2 * i];
                if (fourcc == MFX_FOURCC_NV12) {
                    EXPECT_EQ(back.s.Data.UV[r * 12 + 2 + 2 * i], u);
                    EXPECT_EQ(back.s.Data.UV[r * 12 + 3 + 2 * i], v);
                } else {
                    // Chroma pitch and crop column are halved: 12 becomes 6 and 2 becomes 1.
                    EXPECT_EQ(back.s.Data.U[r * 6 + 1 + i], u);
                    EXPECT_EQ(back.s.Data.V[r * 6 + 1 + i], v);
                }
            }
        }
        EXPECT_EQ(reader.LoadNextFrame(&back.s), MFX_ERR_MORE_DATA);  // one frame only
    }

    // An NV12 file goes to the interleaved plane as it is.
    folder.Write("nv12.yuv", Bytes(4 * 4 + 4 * 2, 7));
    CSmplYUVReader reader;
    ASSERT_EQ(reader.Init(Wide(folder.Path("nv12.yuv")).c_str(), MFX_FOURCC_NV12), MFX_ERR_NONE);
    // No crop is set, and the reader is expected to fill the whole 4x4 picture. That is 16 + 8 =
    // 24 bytes, so byte 23 comes from the file and byte 24 still holds the filler.
    Surface nv12(MFX_FOURCC_NV12, 4, 4, 4);
    ASSERT_EQ(reader.LoadNextFrame(&nv12.s), MFX_ERR_NONE);
    EXPECT_EQ(nv12.bytes[4 * 4 + 4 * 2 - 1], 7);
    EXPECT_EQ(nv12.bytes[4 * 4 + 4 * 2], 0xEE);
}

TEST(SampleFiles, RefusesBadNamesStatesAndSurfaces)
{
    ScratchFolder folder;
    const std::wstring missing = Wide(folder.Path("missing.bin"));
    CSmplYUVReader yuvReader;
    EXPECT_EQ(yuvReader.Init(nullptr, MFX_FOURCC_NV12), MFX_ERR_NULL_PTR);
    EXPECT_EQ(yuvReader.Init(L"", MFX_FOURCC_NV12), MFX_ERR_NULL_PTR);
    // A file that cannot be opened gives the same status as a null or empty name.
    EXPECT_EQ(yuvReader.Init(missing.c_str(), MFX_FOURCC_NV12), MFX_ERR_NULL_PTR);
    Surface surface(MFX_FOURCC_NV12, 4, 4, 4);
    EXPECT_EQ(yuvReader.LoadNextFrame(&surface.s), MFX_ERR_NOT_INITIALIZED);
    // The luma plane is complete, and 3 of the 4 bytes of the first 2x2 chroma plane follow.
    folder.Write("short.yuv", Bytes(4 * 4 + 3, 1));  // a chroma plane cut short
    ASSERT_EQ(yuvReader.Init(Wide(folder.Path("short.yuv")).c_str(), MFX_FOURCC_YV12), MFX_ERR_NONE);
    EXPECT_EQ(yuvReader.LoadNextFrame(nullptr), MFX_ERR_NULL_PTR);
    surface.s.Info.FourCC = MFX_FOURCC_RGB4;
    EXPECT_EQ(yuvReader.LoadNextFrame(&surface.s), MFX_ERR_UNSUPPORTED);
    surface.s.Info.FourCC = MFX_FOURCC_NV12;
    EXPECT_EQ(yuvReader.LoadNextFrame(&surface.s), MFX_ERR_MORE_DATA);
    EXPECT_EQ(yuvReader.Init(Wide(folder.Path("short.yuv")).c_str(), MFX_FOURCC_RGB4), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(yuvReader.Init(Wide(folder.Path("short.yuv")).c_str(), MFX_FOURCC_NV12, 2, {L"a"}),
              MFX_ERR_UNSUPPORTED);

    CSmplBitstreamWriter writer;
    CSmplBitstreamReader reader;
    CSmplYUVWriter yuvWriter;
    mfxBitstream bs{};
    EXPECT_EQ(writer.Init(nullptr), MFX_ERR_NULL_PTR);
    // The bitstream classes and the YUV writer answer an empty name differently from a null one,
    // while the YUV reader above gives MFX_ERR_NULL_PTR for both.
    EXPECT_EQ(writer.Init(L""), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(writer.WriteNextFrame(&bs), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(reader.Init(L""), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(reader.Init(missing.c_str()), MFX_ERR_NULL_PTR);
    EXPECT_EQ(reader.ReadNextFrame(&bs), MFX_ERR_NOT_INITIALIZED);
    // The reader is not open either, so the null check comes before the check for an open file.
    EXPECT_EQ(reader.ReadNextFrame(nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(yuvWriter.Init(L""), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(yuvWriter.WriteNextFrame(&surface.s), MFX_ERR_NOT_INITIALIZED);

    // Data that claims more than its buffer is neither written nor read into.
    ASSERT_EQ(writer.Init(Wide(folder.Path("w.bin")).c_str()), MFX_ERR_NONE);
    uint8_t buffer[4] = {};
    bs.Data = buffer;
    bs.MaxLength = 4;
    // Offset and length each fit in the 4 bytes; their sum, 5, does not. A check of the length
    // alone would miss this.
    bs.DataOffset = 2;
    bs.DataLength = 3;
    EXPECT_EQ(writer.WriteNextFrame(&bs, FALSE), MFX_ERR_UNDEFINED_BEHAVIOR);
    ASSERT_EQ(reader.Init(Wide(folder.Path("short.yuv")).c_str()), MFX_ERR_NONE);
    EXPECT_EQ(reader.ReadNextFrame(&bs), MFX_ERR_UNDEFINED_BEHAVIOR);
}

// Init closes what was open first, whatever name it is then given.
TEST(SampleFiles, InitClosesTheFileBeforeAnyName)
{
    ScratchFolder folder;
    uint8_t four[4] = {1, 2, 3, 4};
    mfxBitstream bs{};
    bs.Data = four;
    bs.MaxLength = bs.DataLength = 4;
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L""}) {
        CSmplBitstreamWriter writer;
        ASSERT_EQ(writer.Init(Wide(folder.Path("w.bin")).c_str()), MFX_ERR_NONE);
        ASSERT_EQ(writer.WriteNextFrame(&bs, FALSE), MFX_ERR_NONE);
        // A successful write sets DataLength to 0. It is restored so that the write after the
        // failed Init has data to offer, and so that the next round does too.
        bs.DataLength = 4;
        EXPECT_NE(writer.Init(name), MFX_ERR_NONE);
        // The writer is still alive here, so the bytes got to the file through the failed Init and
        // not through the destructor.
        EXPECT_EQ(folder.Read("w.bin"), Bytes(four, four + 4));  // closed, so written out
        EXPECT_EQ(writer.WriteNextFrame(&bs, FALSE), MFX_ERR_NOT_INITIALIZED);

        CSmplYUVWriter yuvWriter;
        Surface picture(MFX_FOURCC_NV12, 2, 2, 2);
        picture.Crop(0, 0, 2, 2);
        ASSERT_EQ(yuvWriter.Init(Wide(folder.Path("y.yuv")).c_str()), MFX_ERR_NONE);
        ASSERT_EQ(yuvWriter.WriteNextFrame(&picture.s), MFX_ERR_NONE);
        EXPECT_NE(yuvWriter.Init(name), MFX_ERR_NONE);
        // A 2x2 picture has 4 luma bytes, one U and one V.
        EXPECT_EQ(folder.Read("y.yuv").size(), 6u);
    }
}

// A YV12 file too wide for an NV12 surface is refused before any of its rows is read: the frame is still
// there for a YV12 surface.
TEST(SampleFiles, TooWideIsRefusedBeforeReading)
{
    ScratchFolder folder;
    constexpr int w = 4100, h = 2;
    // 8200 luma bytes of value 1; the two chroma planes of 2050 bytes each follow with value 2.
    Bytes file(w * h, 1);
    file.resize(file.size() + w / 2 * h / 2 * 2, 2);
    folder.Write("wide.yuv", file);
    CSmplYUVReader reader;
    ASSERT_EQ(reader.Init(Wide(folder.Path("wide.yuv")).c_str(), MFX_FOURCC_YV12), MFX_ERR_NONE);
    Surface nv12(MFX_FOURCC_NV12, w, h, w);
    // The file holds a single frame, so if this call had read any of it, the YV12 load below would
    // run out of data.
    EXPECT_EQ(reader.LoadNextFrame(&nv12.s), MFX_ERR_UNSUPPORTED);
    Surface yv12(MFX_FOURCC_YV12, w, h, w);
    ASSERT_EQ(reader.LoadNextFrame(&yv12.s), MFX_ERR_NONE);
    EXPECT_EQ(yv12.s.Data.Y[w * h - 1], 1);
    EXPECT_EQ(yv12.s.Data.V[w / 2 - 1], 2);
}

TEST(SampleFiles, BitstreamsRoundTripAndDuplicatesKeepTheirLastBytes)
{
    ScratchFolder folder;
    Bytes frames[3] = {{1, 2, 3}, {4, 5}, {6, 7, 8, 9}};
    {
        // The inner block ends both writers' lives before the files are read. No other close
        // happens in this test.
        CSmplBitstreamDuplicateWriter first, second;
        // Without a main file or a duplicate, the state is reported before the null bitstream is
        // looked at.
        ASSERT_EQ(first.WriteNextFrame(nullptr), MFX_ERR_NOT_INITIALIZED);  // no duplicate yet
        // The duplicate is opened before the main file, so Init must leave an open duplicate
        // alone.
        ASSERT_EQ(first.InitDuplicate(Wide(folder.Path("copy.bin")).c_str()), MFX_ERR_NONE);
        ASSERT_EQ(first.Init(Wide(folder.Path("main.bin")).c_str()), MFX_ERR_NONE);
        EXPECT_EQ(second.JoinDuplicate(nullptr), MFX_ERR_NULL_PTR);
        // Joining takes over the other writer's duplicate, so a source that has none is an error.
        EXPECT_EQ(second.JoinDuplicate(&second), MFX_ERR_NOT_INITIALIZED);
        ASSERT_EQ(second.JoinDuplicate(&first), MFX_ERR_NONE);
        for (int i = 0; i < 2; ++i) {
            mfxBitstream bs{};
            bs.Data = frames[i].data();
            bs.DataLength = bs.MaxLength = static_cast<mfxU32>(frames[i].size());
            ASSERT_EQ(first.WriteNextFrame(&bs, FALSE), MFX_ERR_NONE);
            // Writing to the main file consumes the bitstream, and the duplicate has to receive
            // the same bytes as well.
            EXPECT_EQ(bs.DataLength, 0u);
        }
        // A writer without a main file of its own writes the duplicate only and leaves the bitstream.
        mfxBitstream bs{};
        bs.Data = frames[2].data();
        bs.DataLength = bs.MaxLength = 4;
        ASSERT_EQ(second.WriteNextFrame(&bs, FALSE), MFX_ERR_NONE);
        EXPECT_EQ(bs.DataLength, 4u);
        // Destroyed without Close: the shared duplicate is closed by the last of them.
    }
    EXPECT_EQ(folder.Read("main.bin"), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(folder.Read("copy.bin"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Read back through a buffer of 4 bytes, keeping one unread byte each time.
    CSmplBitstreamReader reader;
    ASSERT_EQ(reader.Init(Wide(folder.Path("copy.bin")).c_str()), MFX_ERR_NONE);
    uint8_t buffer[4];
    mfxBitstream bs{};
    bs.Data = buffer;
    bs.MaxLength = 4;
    Bytes all;
    while (reader.ReadNextFrame(&bs) == MFX_ERR_NONE) {
        // The first read brings 1 2 3 4, and 1 2 3 are taken. The unread 4 must then move to the
        // front of the buffer to make room for 5 6 7. A lone byte is taken whole, so the loop
        // cannot stall on it.
        const mfxU32 take = bs.DataLength > 1 ? bs.DataLength - 1 : bs.DataLength;
        all.insert(all.end(), buffer + bs.DataOffset, buffer + bs.DataOffset + take);
        bs.DataOffset += take;
        bs.DataLength -= take;
    }
    // Whatever was still unread when the reader stopped belongs to the stream too.
    all.insert(all.end(), buffer + bs.DataOffset, buffer + bs.DataOffset + bs.DataLength);
    EXPECT_EQ(all, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    reader.Reset();
    // Reset goes back to the start of the file. The bitstream is emptied by hand, or old bytes
    // would stay in front of the new ones.
    bs.DataOffset = bs.DataLength = 0;
    ASSERT_EQ(reader.ReadNextFrame(&bs), MFX_ERR_NONE);
    EXPECT_EQ(buffer[0], 1);
}

TEST(SampleFiles, JpegPicturesComeWholeOrNotAtAll)
{
    ScratchFolder folder;
    // Two pictures, of 6 and 5 bytes, each from a start marker FF D8 to an end marker FF D9.
    folder.Write("two.jpg", Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9, 0xFF, 0xD8, 3, 0xFF, 0xD9});
    CSmplBitstreamReader reader;
    ASSERT_EQ(reader.Init(Wide(folder.Path("two.jpg")).c_str()), MFX_ERR_NONE);
    uint8_t buffer[64];
    mfxBitstream bs{};
    bs.Data = buffer;
    bs.MaxLength = sizeof(buffer);
    ASSERT_EQ(reader.ReadNextJpegFrame(&bs), MFX_ERR_NONE);
    EXPECT_EQ(bs.DataFlag, MFX_BITSTREAM_COMPLETE_FRAME);
    // One call loads both pictures, as the buffer has room for the whole file.
    EXPECT_EQ(bs.DataLength, 11u);
    bs.DataOffset = 6, bs.DataLength = 5;  // the first picture taken: one marker left, and the file is done
    // No new bytes can come, but a whole picture is still waiting, so this is a success. Once that
    // is taken too, the next call reports the end.
    EXPECT_EQ(reader.ReadNextJpegFrame(&bs), MFX_ERR_NONE);
    bs.DataLength = 0;
    EXPECT_EQ(reader.ReadNextJpegFrame(&bs), MFX_ERR_MORE_DATA);

    // Three start markers and no end marker. The 6 bytes fit easily in the buffer of 64, so the
    // status expected below is not about a lack of space.
    folder.Write("three.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xD8});
    ASSERT_EQ(reader.Init(Wide(folder.Path("three.jpg")).c_str()), MFX_ERR_NONE);
    bs.DataOffset = bs.DataLength = 0;
    EXPECT_EQ(reader.ReadNextJpegFrame(&bs), MFX_ERR_NOT_ENOUGH_BUFFER);
}

TEST(SampleFiles, H264ReaderHandsOutOneFrameAtATime)
{
    ScratchFolder folder;
    const ProgramResult made = folder.Run(
        "ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=25 -frames:v 6 -bf 0 "
        "-pix_fmt yuv420p -c:v libx264 -f h264 in.h264");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    const Bytes stream = folder.Read("in.h264");
    CH264FrameReader reader;
    ASSERT_EQ(reader.Init(Wide(folder.Path("in.h264")).c_str()), MFX_ERR_NONE);
    // Larger than the whole stream, so the reader stops at frame borders and not because the
    // buffer is full.
    std::vector<uint8_t> buffer(stream.size() + 16);
    mfxBitstream bs{};
    bs.Data = buffer.data();
    bs.MaxLength = static_cast<mfxU32>(buffer.size());
    Bytes all;
    int frames = 0;
    mfxStatus sts;
    while ((sts = reader.ReadNextFrame(&bs)) == MFX_ERR_NONE) {
        const Bytes frame(bs.Data + bs.DataOffset, bs.Data + bs.DataOffset + bs.DataLength);
        int slices = 0;
        for (size_t i = 0; i + 3 < frame.size(); ++i) {
            if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
                const int type = frame[i + 3] & 0x1F;
                // Types 1 and 5 are slices of ordinary and IDR pictures. Parameter sets and SEI
                // units may come along in a frame without being counted.
                slices += type == 1 || type == 5;
            }
        }
        EXPECT_EQ(slices, 1) << "frame " << frames;
        all.insert(all.end(), frame.begin(), frame.end());
        // The frame is marked as taken, so that the next call fills the buffer with one frame
        // alone.
        bs.DataOffset = bs.DataLength = 0;
        ++frames;
    }
    EXPECT_EQ(sts, MFX_ERR_MORE_DATA);
    EXPECT_EQ(frames, 6);
    // The frames joined together equal the file, so no byte, start codes included, is lost or
    // given out twice.
    EXPECT_EQ(all, stream);
}

TEST(SampleFiles, MoveBitstreamDataKeepsToItsBuffers)
{
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[6] = {};
    mfxBitstream src{}, dst{};
    src.Data = a, src.MaxLength = 8, src.DataLength = 5, src.DataOffset = 1;
    dst.Data = b, dst.MaxLength = 6, dst.DataOffset = 4, dst.DataLength = 1;
    EXPECT_EQ(MoveBitstreamData(nullptr, &src, 1), MFX_ERR_NULL_PTR);
    // The source has 5 bytes of data, although its buffer holds 8.
    EXPECT_EQ(MoveBitstreamData(&dst, &src, 6), MFX_ERR_MORE_DATA);
    // The destination's data ends at 5 of 6, which leaves room for one byte behind it. Once its
    // single byte is at the front, 1 + 3 = 4 bytes fit.
    EXPECT_EQ(MoveBitstreamData(&dst, &src, 3), MFX_ERR_NONE);  // the destination's data moves to the front
    EXPECT_EQ(dst.DataOffset, 0u);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0, 2, 3, 4}));
    EXPECT_EQ(src.DataOffset, 4u);
    EXPECT_EQ(src.DataLength, 2u);
    // 4 + 2 = 6 fills the destination exactly. Moving 0 bytes into the full buffer is still
    // accepted.
    EXPECT_EQ(MoveBitstreamData(&dst, &src, 2), MFX_ERR_NONE);
    EXPECT_EQ(MoveBitstreamData(&dst, &src, 0), MFX_ERR_NONE);
    // The source was empty by now and would give MFX_ERR_MORE_DATA, so it gets data again to leave
    // the full destination as the one cause.
    src.DataLength = 2, src.DataOffset = 0;
    EXPECT_EQ(MoveBitstreamData(&dst, &src, 1), MFX_ERR_NOT_ENOUGH_BUFFER);
}

}  // namespace
