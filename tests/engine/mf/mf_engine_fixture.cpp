/*
 * Builds what the engine tests feed to the engine and reads back what it produces. A Format row
 * becomes a media type through TypeOf and InputType, StartEngine takes the engine from its types
 * to streaming, and MakeSample wraps packed pictures for it. TakeOutput then empties the engine's
 * queue into plain structures that hold no COM references. The helpers keep no state between
 * calls; the table of formats is constant.
 */
#include "tests/engine/mf/mf_engine_fixture.h"

#include <dvdmedia.h>
#include <mferror.h>

#include <cstring>
#include <functional>

#include "common/media/guids.h"

// Describes a bitmap and the picture inside it. An empty source rectangle means that the picture
// fills the bitmap.
CMediaType InputType(const GUID& subtype, BitmapSize size, LONGLONG frameTime)
{
    VIDEOINFOHEADER2 vih{};
    vih.rcSource = size.source;
    vih.rcTarget = size.source;
    vih.AvgTimePerFrame = frameTime;
    // The aspect ratio is the picture's own width to height, which makes the pixels square. For a
    // source from 16 to 112 and 8 to 72 in a 128 x 80 bitmap it is 96 to 64.
    const LONG w = size.source.right > size.source.left ? size.source.right - size.source.left : size.width;
    const LONG h =
        size.source.bottom > size.source.top ? size.source.bottom - size.source.top : std::abs(size.height);
    vih.dwPictAspectRatioX = static_cast<DWORD>(w);
    vih.dwPictAspectRatioY = static_cast<DWORD>(h);
    BITMAPINFOHEADER& bih = vih.bmiHeader;
    bih.biSize = sizeof(bih);
    bih.biWidth = size.width;
    // Keeps its sign, which tells top-down RGB from bottom-up; the sizes use the absolute value.
    bih.biHeight = size.height;
    bih.biPlanes = 1;
    const bool rgb = subtype == MEDIASUBTYPE_RGB32;
    // A YUV subtype carries its FourCC in Data1. The RGB32 GUID does not, so it needs BI_RGB.
    bih.biCompression = rgb ? BI_RGB : subtype.Data1;
    bih.biBitCount = rgb ? 32 : subtype == KSUBTYPE_YUY2 ? 16 : 12;
    // For example, 96 x 64 at 12 bits gives 9,216 bytes.
    bih.biSizeImage = static_cast<DWORD>(std::abs(size.width) * std::abs(size.height) * bih.biBitCount / 8);
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo2);
    type.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih));
    return type;
}

CMediaType OutputType(DWORD compression, LONG width, LONG height, LONGLONG frameTime)
{
    VIDEOINFOHEADER2 vih{};
    vih.AvgTimePerFrame = frameTime;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biCompression = compression;
    CMediaType type(&MEDIATYPE_Video);
    // A FourCC subtype differs from another only in Data1, so any such GUID can serve as the
    // pattern.
    GUID subtype = KSUBTYPE_NV12;
    subtype.Data1 = compression;
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo2);
    type.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih));
    return type;
}

// A constant-QP record. BitRate, in bit/s, matters to tests that turn EnableRateControl on.
H265EncoderSettings DefaultSettings()
{
    H265EncoderSettings s{};
    s.QualityFactor = 28;
    s.IFrameInterval = 12;
    s.PFrameInterval = 1;
    s.FrameRate = -1;
    s.EnableRateControl = 0;
    s.BitRate = 2500000;
    s.Reserved11 = 1;
    return s;
}

// An ASSERT in here returns from this function only; a caller that must stop too has to check for
// a fatal failure.
void ExpectOutputTypes(const std::function<HRESULT(int, CMediaType*)>& getType, LONG width, LONG height,
                       LONGLONG frameTime)
{
    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        CMediaType type;
        ASSERT_EQ(getType(position, &type), S_OK);
        EXPECT_EQ(type.majortype, MEDIATYPE_Video);
        EXPECT_EQ(type.subtype, GUID_NULL);
        EXPECT_TRUE(type.IsTemporalCompressed());
        EXPECT_FALSE(type.IsFixedSize());
        // Both format blocks hold these values at different offsets, so each branch fetches them
        // for the common checks below.
        const BITMAPINFOHEADER* header = nullptr;
        REFERENCE_TIME frame = 0;
        RECT source{};
        if (position % 2 == 0) {
            ASSERT_EQ(type.formattype, FORMAT_VideoInfo2);
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
            header = &vih->bmiHeader;
            frame = vih->AvgTimePerFrame;
            source = vih->rcSource;
            EXPECT_EQ(vih->dwPictAspectRatioX, static_cast<DWORD>(width));
            EXPECT_EQ(vih->dwPictAspectRatioY, static_cast<DWORD>(height));
        } else {
            ASSERT_EQ(type.formattype, FORMAT_VideoInfo);
            const auto* vi = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
            header = &vi->bmiHeader;
            frame = vi->AvgTimePerFrame;
            source = vi->rcSource;
        }
        EXPECT_EQ(header->biWidth, width);
        EXPECT_EQ(header->biHeight, height);
        EXPECT_EQ(source.right, width);
        EXPECT_EQ(source.bottom, height);
        EXPECT_EQ(frame, frameTime);
        EXPECT_EQ(header->biCompression, KSUBTYPE_NV12.Data1);
    }
    CMediaType none;
    // This is a success code, so FAILED() would not notice the end of the list; only the exact
    // value tells.
    EXPECT_EQ(getType(4, &none), VFW_S_NO_MORE_ITEMS);
}

// Returns the first failure, and the steps after it are not run. The order matters: the types are
// in place before the settings are applied, and streaming starts last.
HRESULT StartEngine(TestEngine& engine, const CMediaType& input, const CMediaType& output,
                    const H265EncoderSettings& settings)
{
    HRESULT hr = engine.SetInputMediaType(&input);
    if (FAILED(hr)) {
        return hr;
    }
    engine.InputPin()->SetMediaType(&input);
    engine.OutputPin()->SetMediaType(&output);
    if (FAILED(hr = engine.ApplyEncoderSettings(&settings))) {
        return hr;
    }
    // The counts themselves are not used here; the call is made for its place in the sequence.
    USHORT min = 0, suggested = 0;
    if (FAILED(hr = engine.QuerySurfaceCount(input.GetSampleSize(), &min, &suggested))) {
        return hr;
    }
    return engine.StartStreaming();
}

// The caller owns the one reference to the returned sample and must release it.
IMFSample* MakeSample(std::span<const uint8_t> bytes, LONGLONG time, LONGLONG duration)
{
    IMFSample* sample = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    EXPECT_EQ(MFCreateSample(&sample), S_OK);
    // At least one byte is allocated, so that an empty span also gives a sample with a buffer,
    // whose current length is then 0.
    EXPECT_EQ(MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size() ? bytes.size() : 1), &buffer), S_OK);
    BYTE* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    if (!bytes.empty()) {
        std::memcpy(data, bytes.data(), bytes.size());
    }
    buffer->Unlock();
    // A new buffer has a current length of 0, so without this call its bytes would not count as
    // data.
    buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
    sample->AddBuffer(buffer);
    // The sample holds its own reference to the buffer.
    buffer->Release();
    if (time != -1) {
        sample->SetSampleTime(time);
    }
    if (duration != -1) {
        sample->SetSampleDuration(duration);
    }
    return sample;
}

std::vector<OutputSample> TakeOutput(TestEngine& engine)
{
    std::vector<OutputSample> out;
    while (engine.GetOutputCount() != 0) {
        IMFSample* sample = nullptr;
        IMFMediaBuffer* buffer = nullptr;
        MFCreateSample(&sample);
        // Room for 4 MiB, which each output sample must fit into.
        MFCreateMemoryBuffer(4 << 20, &buffer);
        sample->AddBuffer(buffer);
        EXPECT_EQ(engine.DequeueOutput(sample), S_OK);
        OutputSample o;
        BYTE* data = nullptr;
        DWORD length = 0;
        buffer->Lock(&data, nullptr, &length);
        // Copied while the buffer is locked, as the pointer is valid only until Unlock.
        o.bytes.assign(data, data + length);
        buffer->Unlock();
        sample->GetSampleTime(&o.time);
        sample->GetSampleDuration(&o.duration);
        sample->GetUINT32(MFSampleExtension_CleanPoint, &o.cleanPoint);
        buffer->Release();
        sample->Release();
        out.push_back(std::move(o));
    }
    return out;
}

bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 10000; ++i) {
        if (condition()) {
            return true;
        }
        Sleep(1);
    }
    // One more look after the last sleep, in case the condition came true during it.
    return condition();
}

// Lets GoogleTest print a parameter by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const Format& f)
{
    return out << f.name;
}

// Tests take rows 0 and 1 by index, so those must keep their places. The last braces give the
// bitmap's width and height, then the picture's left and top: {112, 72, 8, 4} leaves 8 columns on
// either side of a 96 x 64 picture and 4 rows above and below.
const std::vector<Format> FORMATS = {
    {"NV12", Layout::NV12, KSUBTYPE_NV12, 96, 64, {}},
    {"NV12_unaligned", Layout::NV12, KSUBTYPE_NV12, 100, 60, {}},
    {"NV12_in_wider_bitmap", Layout::NV12, KSUBTYPE_NV12, 96, 64, {128, 80, 16, 8}},
    {"YV12", Layout::YV12, KSUBTYPE_YV12, 96, 64, {}},
    {"I420", Layout::I420, KSUBTYPE_I420, 96, 64, {}},
    {"IYUV_in_wider_bitmap", Layout::I420, KSUBTYPE_IYUV, 96, 64, {112, 72, 8, 4}},
    {"YUY2", Layout::YUY2, KSUBTYPE_YUY2, 96, 64, {}},
    {"YUY2_in_wider_bitmap", Layout::YUY2, KSUBTYPE_YUY2, 96, 64, {128, 64, 16, 0}},
    {"RGB32", Layout::RGB32, MEDIASUBTYPE_RGB32, 96, 64, {}},
    {"RGB32_bottom_up", Layout::RGB32_BOTTOM_UP, MEDIASUBTYPE_RGB32, 96, 64, {}},
    {"RGB32_odd_width", Layout::RGB32, MEDIASUBTYPE_RGB32, 97, 64, {}},
    {"RGB32_bottom_up_in_taller_bitmap", Layout::RGB32_BOTTOM_UP, MEDIASUBTYPE_RGB32, 96, 64, {96, 80, 0, 8}},
};

CMediaType TypeOf(const Format& f)
{
    const LONG bw = f.bitmap.width ? f.bitmap.width : f.width;
    const LONG bh = f.bitmap.height ? f.bitmap.height : f.height;
    // Stays empty when the row names no bitmap, and InputType then takes the picture's size from
    // the bitmap.
    RECT source{};
    if (f.bitmap.width) {
        source = {f.bitmap.left, f.bitmap.top, f.bitmap.left + f.width, f.bitmap.top + f.height};
    }
    // Only this layout needs a negative height: a 97 x 64 picture gives 97 and -64. For YUV the
    // sign does not set the row order.
    const bool topDown = f.layout == Layout::RGB32;
    return InputType(f.subtype, {bw, topDown ? -bh : bh, source});
}
