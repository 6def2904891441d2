// The conversions between Media Foundation and DirectShow media types. Under Wine these are the library's
// own; the expected values come from the mapping that the platform documents, computed here on their own.

#include "platform/mf/media_type_conversion.h"

#include <dvdmedia.h>
#include <gtest/gtest.h>
#include <mfapi.h>
#include <wrl/client.h>

#include <climits>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Builds Media Foundation and DirectShow video types by hand, sends them through
// ConvertMFTypeToAMMediaType and ConvertAMMediaTypeToMFType, and compares the results with values
// worked out beside each check. The usual path is forward into an OwnedAMType, a look at its
// format block, then back through Back, with ExpectKept requiring that nothing set at the start
// was lost. A format block made by the forward conversion belongs to the caller, so OwnedAMType
// frees it; blocks that a test lays out itself stay in plain AM_MEDIA_TYPE values, which free
// nothing. The fixture brackets each test with MFStartup and MFShutdown.
constexpr GUID FourCCSubtype(char a, char b, char c, char d)
{
    // The first character goes into the lowest byte, so 'N', 'V', '1', '2' gives 0x3231564E. The
    // characters must be ASCII: a negative char would be sign-extended over the bytes above it.
    const DWORD fourcc = static_cast<DWORD>(a) | static_cast<DWORD>(b) << 8 | static_cast<DWORD>(c) << 16 |
                         static_cast<DWORD>(d) << 24;
    // Subtypes made from a FOURCC share this fixed tail and differ in Data1 alone.
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// Undoes FourCCSubtype, and is meaningful only for subtypes built that way. For MF_RGB32 it would
// answer 22, which is why that row of SUBTYPES names BI_RGB instead.
constexpr DWORD FourCC(const GUID& subtype)
{
    return subtype.Data1;
}

// MFVideoFormat_RGB32 is the Direct3D format X8R8G8B8 (22); DirectShow names it MEDIASUBTYPE_RGB32.
constexpr GUID MF_RGB32 = {22, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Derives from AM_MEDIA_TYPE so that its address can be handed straight to the converter as the
// output.
struct OwnedAMType : AM_MEDIA_TYPE {
    // Zeroing leaves pbFormat null, so the destructor has nothing to free when a conversion is
    // refused before it stores a block.
    OwnedAMType() : AM_MEDIA_TYPE{} {}
    ~OwnedAMType() { CoTaskMemFree(pbFormat); }
    // A copy would share pbFormat, and the two destructors would free the same block twice.
    OwnedAMType(const OwnedAMType&) = delete;
    OwnedAMType& operator=(const OwnedAMType&) = delete;

    // Finds the bitmap header at the offset that formattype implies. Anything other than
    // FORMAT_VideoInfo2 is read as a VIDEOINFOHEADER, so call it only once the conversion has
    // succeeded with a video format block.
    const BITMAPINFOHEADER& Bitmap() const
    {
        return formattype == FORMAT_VideoInfo2
                   ? reinterpret_cast<const VIDEOINFOHEADER2*>(pbFormat)->bmiHeader
                   : reinterpret_cast<const VIDEOINFOHEADER*>(pbFormat)->bmiHeader;
    }
    // Does not look at formattype. The block must already be known to be a VIDEOINFOHEADER2,
    // otherwise the fields are read from the wrong offsets.
    const VIDEOINFOHEADER2& Info2() const { return *reinterpret_cast<const VIDEOINFOHEADER2*>(pbFormat); }
    // Returns what lies between the fixed bitmap header and the end of the block as cbFormat gives
    // it.
    std::vector<BYTE> BytesBehindBitmap() const
    {
        // Steps over sizeof(BITMAPINFOHEADER), not over biSize, because biSize counts the extra
        // bytes too. With five bytes of user data biSize is 45, the header ends after 40, and the
        // five bytes in between are the answer.
        const BYTE* behind = reinterpret_cast<const BYTE*>(&Bitmap()) + sizeof(BITMAPINFOHEADER);
        return std::vector<BYTE>(behind, static_cast<const BYTE*>(pbFormat) + cbFormat);
    }
};

class MediaTypeConversion : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without Media Foundation.
    void SetUp() override { ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET), S_OK); }
    void TearDown() override { MFShutdown(); }

    static ComPtr<IMFMediaType> NewType()
    {
        ComPtr<IMFMediaType> type;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(MFCreateMediaType(&type), S_OK);
        return type;
    }

    // Converts a DirectShow type into a fresh Media Foundation type. A failure is recorded but the
    // type is still returned, so the caller's checks go on. In calls such as Back(am).Get() the
    // temporary holds the type until the end of the whole expression, long enough for the call
    // that receives the pointer.
    static ComPtr<IMFMediaType> Back(const AM_MEDIA_TYPE& am)
    {
        ComPtr<IMFMediaType> type = NewType();
        EXPECT_EQ(ConvertAMMediaTypeToMFType(type.Get(), &am), S_OK);
        return type;
    }

    // Every attribute of `original` is in `converted` with the same value.
    static void ExpectKept(IMFMediaType* original, IMFMediaType* converted)
    {
        // The loop runs over the original's attributes, so the check is one-way: attributes that
        // the conversion adds to `converted` are accepted.
        UINT32 count = 0;
        ASSERT_EQ(original->GetCount(&count), S_OK);
        for (UINT32 i = 0; i < count; ++i) {
            GUID key;
            PROPVARIANT value;
            PropVariantInit(&value);
            ASSERT_EQ(original->GetItemByIndex(i, &key, &value), S_OK);
            // Starts false and the result of CompareItem is not looked at, so a key that
            // `converted` lacks is reported as changed, just like a different value.
            BOOL same = FALSE;
            converted->CompareItem(key, value, &same);
            // A GUID in text form is 38 characters with its braces, plus the terminator, so 40 is
            // enough.
            wchar_t name[40];
            StringFromGUID2(key, name, 40);
            EXPECT_TRUE(same) << "attribute " << std::string(name, name + 38) << " changed";
            // Blobs such as MF_MT_USER_DATA arrive in memory of their own, which has to be
            // released in every pass.
            PropVariantClear(&value);
        }
    }
};

// One uncompressed input format and what its DirectShow form must say.
struct SubtypeCase {
    const char* name;
    GUID subtype;  // as the Media Foundation type names it
    // What the DirectShow type must name. It differs from `subtype` only in the RGB32 row.
    GUID amSubtype;
    // Bits per pixel over all planes, so 12 for 4:2:0, where the chroma adds half as much again to
    // 8 bits of luma.
    WORD bitCount;
    // Bytes per pixel of the first plane. It turns a stride into biWidth, which is why NV12 has 1
    // here despite its 12 bits.
    LONG bytesPerPixel;
    // Expected biCompression: the FOURCC itself, or BI_RGB for RGB.
    DWORD compression;
    // Whether the sign of the stride tells the picture's orientation, and so the sign of biHeight.
    bool rgb;
    // Whether the image takes 3/2 of stride times height, the chroma planes included.
    bool planar420;
};

const SubtypeCase SUBTYPES[] = {
    {"NV12", FourCCSubtype('N', 'V', '1', '2'), FourCCSubtype('N', 'V', '1', '2'), 12, 1,
     FourCC(FourCCSubtype('N', 'V', '1', '2')), false, true},
    {"YV12", FourCCSubtype('Y', 'V', '1', '2'), FourCCSubtype('Y', 'V', '1', '2'), 12, 1,
     FourCC(FourCCSubtype('Y', 'V', '1', '2')), false, true},
    {"I420", FourCCSubtype('I', '4', '2', '0'), FourCCSubtype('I', '4', '2', '0'), 12, 1,
     FourCC(FourCCSubtype('I', '4', '2', '0')), false, true},
    {"IYUV", FourCCSubtype('I', 'Y', 'U', 'V'), FourCCSubtype('I', 'Y', 'U', 'V'), 12, 1,
     FourCC(FourCCSubtype('I', 'Y', 'U', 'V')), false, true},
    {"YUY2", FourCCSubtype('Y', 'U', 'Y', '2'), FourCCSubtype('Y', 'U', 'Y', '2'), 16, 2,
     FourCC(FourCCSubtype('Y', 'U', 'Y', '2')), false, false},
    {"RGB32", MF_RGB32, MEDIASUBTYPE_RGB32, 32, 4, BI_RGB, true, false},
};

// Takes each subtype through every stride that suits it, checks the whole format block, then
// converts back and requires all attributes again.
TEST_F(MediaTypeConversion, EveryInputSubtypeComesBackWhole)
{
    constexpr UINT32 WIDTH = 640, HEIGHT = 480;
    // The zero inside and the odd length would show a copy that stops at a zero byte or pads the
    // block.
    const std::vector<BYTE> userData = {1, 2, 3, 0, 5};
    for (const SubtypeCase& c : SUBTYPES) {
        // Strides: as wide as the picture and wider; for RGB top-down (positive) and bottom-up (negative).
        std::vector<LONG> strides = {LONG{WIDTH} * c.bytesPerPixel, LONG{WIDTH + 64} * c.bytesPerPixel};
        // RGB32 ends up with the strides 2560, 2816, -2560 and -2816; NV12 has just 640 and 704.
        if (c.rgb) {
            strides.push_back(-strides[0]);
            strides.push_back(-strides[1]);
        }
        for (const LONG stride : strides) {
            SCOPED_TRACE(std::string(c.name) + ", stride " + std::to_string(stride));
            // Multiplies before halving, so nothing is rounded away. NV12 at stride 704 gives 704
            // * 480 * 3 / 2 = 506880, and RGB32 at 2560 gives 2560 * 480 * 2 / 2 = 1228800.
            const DWORD imageSize =
                static_cast<DWORD>(std::labs(stride) * HEIGHT * (c.planar420 ? 3 : 2) / 2);
            ComPtr<IMFMediaType> type = NewType();
            type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
            type->SetGUID(MF_MT_SUBTYPE, c.subtype);
            MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, WIDTH, HEIGHT);
            // The attribute is unsigned, so a negative stride is stored as its two's complement:
            // -2560 becomes 0xFFFFF600.
            type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
            MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 30000, 1001);
            MFSetAttributeRatio(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, 10, 11);
            type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_FieldInterleavedUpperFirst);
            type->SetUINT32(MF_MT_AVG_BITRATE, 12'345'678);
            type->SetUINT32(MF_MT_SAMPLE_SIZE, imageSize);
            type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, TRUE);
            type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
            type->SetBlob(MF_MT_USER_DATA, userData.data(), static_cast<UINT32>(userData.size()));

            OwnedAMType am;
            // GUID_NULL leaves the choice of format block to the converter, which must take
            // FORMAT_VideoInfo2 for these types.
            ASSERT_EQ(ConvertMFTypeToAMMediaType(type.Get(), GUID_NULL, &am), S_OK);
            EXPECT_EQ(am.majortype, MEDIATYPE_Video);
            EXPECT_EQ(am.subtype, c.amSubtype);
            EXPECT_TRUE(am.bFixedSizeSamples);
            EXPECT_FALSE(am.bTemporalCompression);
            EXPECT_EQ(am.lSampleSize, imageSize);
            // Fatal, because Info2 below casts the block without a check of its own.
            ASSERT_EQ(am.formattype, FORMAT_VideoInfo2);
            ASSERT_EQ(am.cbFormat, sizeof(VIDEOINFOHEADER2) + userData.size());

            const VIDEOINFOHEADER2& info = am.Info2();
            // biWidth carries the stride, so once the stride exceeds the picture the rectangles
            // are the place that still tells the picture's size. For NV12 at stride 704 they must
            // be 0, 0, 640, 480; at stride 640 they stay empty.
            const bool wider = std::labs(stride) > LONG{WIDTH} * c.bytesPerPixel;
            const RECT picture = wider ? RECT{0, 0, WIDTH, HEIGHT} : RECT{};
            EXPECT_TRUE(EqualRect(&info.rcSource, &picture));
            EXPECT_TRUE(EqualRect(&info.rcTarget, &picture));
            // Frame times count units of 100 ns, rounded to the nearest by adding half the
            // divisor: (10010000000 + 15000) / 30000 = 333667.
            EXPECT_EQ(info.AvgTimePerFrame, (10'000'000LL * 1001 + 15000) / 30000);
            EXPECT_EQ(info.dwBitRate, 12'345'678u);
            // Masks the three flags that describe the fields: interlaced, two fields in a sample,
            // upper field first. Other flags are left open.
            EXPECT_EQ(info.dwInterlaceFlags &
                          (AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample | AMINTERLACE_Field1First),
                      DWORD{AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First});
            // The picture's aspect is its size times the pixel aspect of 10:11: 6400 to 5280,
            // which the common divisor 160 reduces to 40:33.
            const unsigned aspectGcd = std::gcd(WIDTH * 10, HEIGHT * 11);
            EXPECT_EQ(info.dwPictAspectRatioX, WIDTH * 10 / aspectGcd);
            EXPECT_EQ(info.dwPictAspectRatioY, HEIGHT * 11 / aspectGcd);

            const BITMAPINFOHEADER& bitmap = am.Bitmap();
            EXPECT_EQ(bitmap.biSize, sizeof(BITMAPINFOHEADER) + userData.size());
            // The width in the bitmap header is the stride in pixels: 2816 / 4 = 704 for the wider
            // RGB32, although the picture is 640 wide.
            EXPECT_EQ(bitmap.biWidth, std::labs(stride) / c.bytesPerPixel);
            // A DirectShow RGB bitmap is bottom-up when its height is positive, so a top-down RGB
            // stride of 2560 needs -480 and a stride of -2560 needs 480. YUV heights stay
            // positive.
            EXPECT_EQ(bitmap.biHeight, c.rgb && stride > 0 ? -LONG{HEIGHT} : LONG{HEIGHT});
            EXPECT_EQ(bitmap.biPlanes, 1);
            EXPECT_EQ(bitmap.biBitCount, c.bitCount);
            EXPECT_EQ(bitmap.biCompression, c.compression);
            EXPECT_EQ(bitmap.biSizeImage, imageSize);
            EXPECT_EQ(am.BytesBehindBitmap(), userData);

            // This also proves that the frame width of 640 is recovered from the rectangles when
            // biWidth says 704, and that the sign of an RGB stride is recovered from biHeight.
            ExpectKept(type.Get(), Back(am).Get());
        }
    }
}

// ExpectKept would fail here, because the round trip changes the subtype: DirectShow's name goes
// in and MF_RGB32 comes out.
TEST_F(MediaTypeConversion, TheTransformsDirectShowRgbSubtypeBecomesMediaFoundations)
{
    ComPtr<IMFMediaType> type = NewType();
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MEDIASUBTYPE_RGB32);
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 1281, 721);
    OwnedAMType am;
    ASSERT_EQ(ConvertMFTypeToAMMediaType(type.Get(), GUID_NULL, &am), S_OK);
    EXPECT_EQ(am.subtype, MEDIASUBTYPE_RGB32);
    // With four bytes to a pixel even an odd width fills whole DWORDs, so no padding widens the
    // row.
    EXPECT_EQ(am.Bitmap().biWidth, 1281);
    EXPECT_EQ(am.Bitmap().biHeight, 721) << "RGB without a stride is bottom-up";
    EXPECT_EQ(am.Bitmap().biBitCount, 32);
    GUID subtype;
    ASSERT_EQ(Back(am)->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_EQ(subtype, MF_RGB32);
}

// A frame time in whole 100 ns units cannot express rates such as 24000/1001 exactly, so the way
// back has to recognise the standard ones.
TEST_F(MediaTypeConversion, StandardFrameRatesComeBackExactly)
{
    struct Rate {
        UINT32 numerator, denominator;
    };
    const Rate rates[] = {{24000, 1001}, {24, 1},       {25, 1}, {30000, 1001}, {30, 1},
                          {50, 1},       {60000, 1001}, {60, 1}, {7, 3}};
    for (const Rate& rate : rates) {
        SCOPED_TRACE(std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator));
        ComPtr<IMFMediaType> type = NewType();
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, FourCCSubtype('N', 'V', '1', '2'));
        MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 320, 240);
        MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, rate.numerator, rate.denominator);
        OwnedAMType am;
        ASSERT_EQ(ConvertMFTypeToAMMediaType(type.Get(), GUID_NULL, &am), S_OK);
        // For 24000/1001 this gives 417083, and dividing 10000000 by that would not yield
        // 24000/1001 again.
        const LONGLONG frameTime = (10'000'000LL * rate.denominator + rate.numerator / 2) / rate.numerator;
        EXPECT_EQ(am.Info2().AvgTimePerFrame, frameTime);

        UINT32 numerator = 0, denominator = 0;
        ASSERT_EQ(MFGetAttributeRatio(Back(am).Get(), MF_MT_FRAME_RATE, &numerator, &denominator), S_OK);
        // 7/3 gives a frame time of 4285714. Its common divisor with 10000000 is 2, so the rate
        // that comes back is 5000000/2142857.
        if (rate.numerator == 7) {
            // Not a standard rate: what the frame time says, reduced.
            const LONGLONG divisor = std::gcd(10'000'000LL, frameTime);
            EXPECT_EQ(numerator, 10'000'000 / divisor);
            EXPECT_EQ(denominator, frameTime / divisor);
        } else {
            EXPECT_EQ(numerator, rate.numerator);
            EXPECT_EQ(denominator, rate.denominator);
        }
    }
}

TEST_F(MediaTypeConversion, InterlaceModesComeBack)
{
    for (const UINT32 mode :
         {MFVideoInterlace_Progressive, MFVideoInterlace_FieldInterleavedUpperFirst,
          MFVideoInterlace_FieldInterleavedLowerFirst, MFVideoInterlace_FieldSingleUpper,
          MFVideoInterlace_FieldSingleLower, MFVideoInterlace_MixedInterlaceOrProgressive}) {
        SCOPED_TRACE(mode);
        ComPtr<IMFMediaType> type = NewType();
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, FourCCSubtype('Y', 'U', 'Y', '2'));
        MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 720, 576);
        type->SetUINT32(MF_MT_INTERLACE_MODE, mode);
        OwnedAMType am;
        ASSERT_EQ(ConvertMFTypeToAMMediaType(type.Get(), GUID_NULL, &am), S_OK);
        // Every mode but progressive must set the interlaced flag, the mixed one included.
        EXPECT_EQ((am.Info2().dwInterlaceFlags & AMINTERLACE_IsInterlaced) != 0,
                  mode != MFVideoInterlace_Progressive);
        // A missing attribute would read as 0, which is MFVideoInterlace_Unknown and none of the
        // modes tried, so it cannot pass.
        EXPECT_EQ(MFGetAttributeUINT32(Back(am).Get(), MF_MT_INTERLACE_MODE, 0), mode);
    }
}

TEST_F(MediaTypeConversion, TheDisplayApertureIsTheSourceRectangle)
{
    ComPtr<IMFMediaType> type = NewType();
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, FourCCSubtype('N', 'V', '1', '2'));
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 640, 480);
    MFVideoArea area{};
    // `value` is the whole part of the offset; the fraction stays zero from the initialisation.
    area.OffsetX.value = 8;
    area.OffsetY.value = 4;
    area.Area = {624, 472};
    type->SetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<const UINT8*>(&area), sizeof area);
    OwnedAMType am;
    ASSERT_EQ(ConvertMFTypeToAMMediaType(type.Get(), GUID_NULL, &am), S_OK);
    // The aperture is an offset and a size, the rectangle has edges: 8 + 624 = 632 and 4 + 472 =
    // 476.
    const RECT expected = {8, 4, 632, 476};
    EXPECT_TRUE(EqualRect(&am.Info2().rcSource, &expected));
    // The bitmap keeps the full 640, since the aperture crops what is shown and not what is
    // stored.
    EXPECT_EQ(am.Bitmap().biWidth, 640);
    ExpectKept(type.Get(), Back(am).Get());
}

// The output types of the transform: an H.265 subtype in FORMAT_VideoInfo with the stream headers behind the
// bitmap header, the two things that Wine's own conversion drops.
TEST_F(MediaTypeConversion, AnEncodedTypeKeepsItsFormatAndHeaderBytes)
{
    const std::vector<BYTE> headers = {0, 0, 0, 1, 0x40, 1, 0x0c, 1, 0xff, 0xff, 0, 0, 0, 1, 0x42, 1};
    const GUID h265 = FourCCSubtype('h', '2', '6', '5');
    // One continuous block, 88 bytes of header and 16 behind it. `info` points into it, so the
    // vector must not be resized from here on.
    std::vector<BYTE> block(sizeof(VIDEOINFOHEADER) + headers.size());
    auto& info = *reinterpret_cast<VIDEOINFOHEADER*>(block.data());
    info.AvgTimePerFrame = 333667;
    info.dwBitRate = 4'000'000;
    // biSize covers the stream headers as well: 40 + 16 = 56.
    info.bmiHeader = {static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + headers.size()),
                      1280,
                      720,
                      1,
                      24,
                      FourCC(h265),
                      1280 * 720 * 3,
                      0,
                      0,
                      0,
                      0};
    std::copy(headers.begin(), headers.end(), block.begin() + sizeof(VIDEOINFOHEADER));
    // A plain AM_MEDIA_TYPE, because the vector owns the block; OwnedAMType would hand that memory
    // to CoTaskMemFree.
    AM_MEDIA_TYPE source{
        MEDIATYPE_Video, h265, FALSE, TRUE, 0, FORMAT_VideoInfo, nullptr, static_cast<ULONG>(block.size()),
        block.data()};

    ComPtr<IMFMediaType> type = Back(source);
    UINT32 width = 0, height = 0, numerator = 0, denominator = 0;
    EXPECT_EQ(MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height), S_OK);
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 720u);
    EXPECT_EQ(MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &numerator, &denominator), S_OK);
    // The frame time 333667 is recognised as the standard rate 30000/1001.
    EXPECT_EQ(numerator, 30000u);
    EXPECT_EQ(denominator, 1001u);
    EXPECT_EQ(MFGetAttributeUINT32(type.Get(), MF_MT_AVG_BITRATE, 0), 4'000'000u);
    // The default of 1 makes a missing attribute fail. bTemporalCompression was TRUE, so the
    // samples depend on each other.
    EXPECT_EQ(MFGetAttributeUINT32(type.Get(), MF_MT_ALL_SAMPLES_INDEPENDENT, 1), 0u);
    std::vector<BYTE> userData(headers.size());
    UINT32 size = 0;
    EXPECT_EQ(type->GetBlob(MF_MT_USER_DATA, userData.data(), static_cast<UINT32>(userData.size()), &size),
              S_OK);
    EXPECT_EQ(userData, headers);

    OwnedAMType am;
    ASSERT_EQ(ConvertMFTypeToAMMediaType(type.Get(), GUID_NULL, &am), S_OK);
    EXPECT_EQ(am.subtype, h265);
    EXPECT_TRUE(am.bTemporalCompression);
    EXPECT_FALSE(am.bFixedSizeSamples);
    // The same GUID_NULL gives FORMAT_VideoInfo2 for types built attribute by attribute, so the
    // Media Foundation type must remember which format block it was made from.
    ASSERT_EQ(am.formattype, FORMAT_VideoInfo) << "the format that the type came from";
    ASSERT_EQ(am.cbFormat, block.size());
    EXPECT_EQ(am.Bitmap().biSize, sizeof(BITMAPINFOHEADER) + headers.size());
    EXPECT_EQ(am.Bitmap().biCompression, FourCC(h265));
    // The source said 24, so the count is not carried through.
    EXPECT_EQ(am.Bitmap().biBitCount, 0) << "an encoded subtype has no bit count of its own";
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(am.pbFormat)->AvgTimePerFrame, 333667);
    EXPECT_EQ(am.BytesBehindBitmap(), headers);
}

TEST_F(MediaTypeConversion, AskedForVideoInfoGetsIt)
{
    ComPtr<IMFMediaType> type = NewType();
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, FourCCSubtype('N', 'V', '1', '2'));
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 1920, 1080);
    MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 25, 1);
    OwnedAMType am;
    ASSERT_EQ(ConvertMFTypeToAMMediaType(type.Get(), FORMAT_VideoInfo, &am), S_OK);
    ASSERT_EQ(am.formattype, FORMAT_VideoInfo);
    // No user data was set, so the block is the bare structure with nothing behind it.
    ASSERT_EQ(am.cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(am.pbFormat)->AvgTimePerFrame, 400000);
    EXPECT_EQ(am.Bitmap().biSizeImage, 1920u * 1080 * 3 / 2);
    OwnedAMType refused;
    // Only a video format block that the converter can write may be asked for. The refusal must
    // leave no block behind.
    EXPECT_EQ(ConvertMFTypeToAMMediaType(type.Get(), FORMAT_MPEG2Video, &refused), E_INVALIDARG);
    EXPECT_EQ(refused.pbFormat, nullptr);
}

// The platform's own conversion (Wine's here), an independent reading of the same format block, keeps
// these attributes of an RGB32 VIDEOINFOHEADER type, and must agree with ours on them.
TEST_F(MediaTypeConversion, AgreesWithThePlatformOnWhatItKeeps)
{
    // A positive height means bottom-up and a negative one top-down, so the two passes must give
    // MF_MT_DEFAULT_STRIDE opposite signs.
    for (const LONG height : {480L, -480L}) {
        SCOPED_TRACE(height);
        VIDEOINFOHEADER info{};
        info.AvgTimePerFrame = 400000;
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 640, height, 1, 32, BI_RGB, 640 * 480 * 4, 0, 0, 0, 0};
        // The block lives on the stack and is only lent to the conversions; this AM_MEDIA_TYPE
        // does not free it.
        AM_MEDIA_TYPE am{MEDIATYPE_Video, MEDIASUBTYPE_RGB32, TRUE,
                         FALSE,           640 * 480 * 4,      FORMAT_VideoInfo,
                         nullptr,         sizeof info,        reinterpret_cast<BYTE*>(&info)};
        ComPtr<IMFMediaType> platform = NewType();
        ASSERT_EQ(MFInitMediaTypeFromAMMediaType(platform.Get(), &am), S_OK);
        ComPtr<IMFMediaType> ours = Back(am);
        // A VIDEOINFOHEADER has no field for pixel aspect or interlacing, so for those two keys
        // both conversions must supply the same default.
        for (const GUID& key : {MF_MT_MAJOR_TYPE, MF_MT_SUBTYPE, MF_MT_FRAME_SIZE, MF_MT_DEFAULT_STRIDE,
                                MF_MT_FIXED_SIZE_SAMPLES, MF_MT_ALL_SAMPLES_INDEPENDENT, MF_MT_SAMPLE_SIZE,
                                MF_MT_PIXEL_ASPECT_RATIO, MF_MT_INTERLACE_MODE}) {
            PROPVARIANT value;
            PropVariantInit(&value);
            // Fatal, because without the platform's value there is nothing to compare with.
            ASSERT_EQ(platform->GetItem(key, &value), S_OK);
            BOOL same = FALSE;
            EXPECT_EQ(ours->CompareItem(key, value, &same), S_OK);
            EXPECT_TRUE(same) << "attribute " << key.Data1;
            PropVariantClear(&value);
        }
    }
}

// A stream carries no picture description, so the round trip must not invent a format block for
// it.
TEST_F(MediaTypeConversion, AStreamTypeHasNoFormatBlock)
{
    AM_MEDIA_TYPE stream{MEDIATYPE_Stream, GUID_NULL, FALSE, TRUE, 0, GUID_NULL, nullptr, 0, nullptr};
    OwnedAMType am;
    ASSERT_EQ(ConvertMFTypeToAMMediaType(Back(stream).Get(), GUID_NULL, &am), S_OK);
    EXPECT_EQ(am.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(am.subtype, GUID_NULL);
    EXPECT_EQ(am.formattype, GUID_NULL);
    EXPECT_EQ(am.cbFormat, 0u);
    EXPECT_EQ(am.pbFormat, nullptr);
}

TEST_F(MediaTypeConversion, MalformedFormatBlocksAreRefusedOrCut)
{
    // 92 bytes: a whole VIDEOINFOHEADER and four bytes behind it.
    std::vector<BYTE> block(sizeof(VIDEOINFOHEADER) + 4, 0x5a);
    auto& info = *reinterpret_cast<VIDEOINFOHEADER*>(block.data());
    info = {};
    // Claims 1000 - 40 = 960 extra bytes where four follow. The user data must be cut to those
    // four, not refused.
    info.bmiHeader.biSize = 1000;  // more than the block holds
    info.bmiHeader.biWidth = 64;
    info.bmiHeader.biHeight = 64;
    AM_MEDIA_TYPE am{
        MEDIATYPE_Video, FourCCSubtype('N', 'V', '1', '2'), TRUE,        FALSE, 0, FORMAT_VideoInfo,
        nullptr,         static_cast<ULONG>(block.size()),  block.data()};
    ComPtr<IMFMediaType> type = NewType();
    ASSERT_EQ(ConvertAMMediaTypeToMFType(type.Get(), &am), S_OK);
    UINT32 size = 0;
    EXPECT_EQ(type->GetBlobSize(MF_MT_USER_DATA, &size), S_OK);
    EXPECT_EQ(size, 4u) << "no byte beyond the block is read";

    // From here on each call has one thing wrong, and the fields changed before are put back where
    // they would get in the way. This one is a byte short of the structure.
    am.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
    EXPECT_EQ(ConvertAMMediaTypeToMFType(type.Get(), &am), E_INVALIDARG);
    am.formattype = FORMAT_VideoInfo2;
    // The 92 bytes that suffice for a VIDEOINFOHEADER are fewer than the 112 of a
    // VIDEOINFOHEADER2.
    am.cbFormat = static_cast<ULONG>(block.size());
    EXPECT_EQ(ConvertAMMediaTypeToMFType(type.Get(), &am), E_INVALIDARG) << "too short for VIDEOINFOHEADER2";
    am.formattype = FORMAT_VideoInfo;
    am.pbFormat = nullptr;
    EXPECT_EQ(ConvertAMMediaTypeToMFType(type.Get(), &am), E_INVALIDARG);
    am.pbFormat = block.data();
    // Smaller than the 40 bytes of a BITMAPINFOHEADER, so the header would end inside its own
    // fields.
    info.bmiHeader.biSize = 12;
    EXPECT_EQ(ConvertAMMediaTypeToMFType(type.Get(), &am), E_INVALIDARG);
    // Valid again, so that the height is the sole reason for the next refusal.
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biHeight = LONG_MIN;  // no height's magnitude
    EXPECT_EQ(ConvertAMMediaTypeToMFType(type.Get(), &am), E_INVALIDARG);
    EXPECT_EQ(ConvertAMMediaTypeToMFType(type.Get(), nullptr), E_POINTER);
}

TEST_F(MediaTypeConversion, SizesThatNoBitmapHeaderCanHoldAreRefused)
{
    ComPtr<IMFMediaType> type = NewType();
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MF_RGB32);
    // The frame size is unsigned and biWidth is a signed LONG, so this width does not fit.
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 0x80000000u, 480);  // a negative biWidth
    OwnedAMType am;
    EXPECT_EQ(ConvertMFTypeToAMMediaType(type.Get(), GUID_NULL, &am), E_INVALIDARG);
    // Restores a good size, leaving the stride as the one thing to refuse.
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, 640, 480);
    // Its magnitude, 2147483648, does not fit a LONG, so negating it would overflow.
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, 0x80000000u);  // INT32_MIN
    EXPECT_EQ(ConvertMFTypeToAMMediaType(type.Get(), GUID_NULL, &am), E_INVALIDARG);
    // Both refusals wrote to the same `am`, and neither may have left a block in it.
    EXPECT_EQ(am.pbFormat, nullptr);
}

}  // namespace
