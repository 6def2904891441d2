// The whole platform through the SDK's C interface only: a session on our dispatcher and runtime, the encoder
// plug-in module registered with it, and a moving picture encoded, directly or through pre-processing from
// RGB. Other people's decoders judge the stream.

#include <windows.h>

#include <cstddef>  // the plug-in header needs NULL

#include <mfxplugin++.h>
#include <mfxvideo.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/encoder_plugin_harness.h"
#include "tests/platform/sdk_session.h"
#include "tests/platform/test_frames.h"
#include "tests/support/video.h"

namespace {

// The visible size. Surfaces are allocated at the frame size that EncoderParams chooses and
// cropped to this.
constexpr int WIDTH = 176, HEIGHT = 144;

// The plug-in module beside the test, registered as the session's encoder for the life of this object.
class RegisteredEncoder {
public:
    // Loads the module, looks up its factory and creates the plug-in. If any step fails the rest
    // is skipped and Registered() stays false, which the test has to check.
    explicit RegisteredEncoder(mfxSession session) : m_Session(session)
    {
        m_Module = LoadLibraryW(L"KEncH265Krn.dll");
        using Create = MFXEncoderPlugin*(MFX_CDECL*)();
        const auto create = m_Module ? reinterpret_cast<Create>(reinterpret_cast<void*>(
                                           GetProcAddress(m_Module, "mfxCreateEncoderPlugin")))
                                     : nullptr;
        m_Plugin = create ? create() : nullptr;
        if (!m_Plugin)
            return;
        m_Adapter = std::make_unique<MFXPluginAdapter<MFXEncoderPlugin>>(m_Plugin);
        const mfxPlugin record = *m_Adapter;
        m_Registered = MFXVideoUSER_Register(session, MFX_PLUGINTYPE_VIDEO_ENCODE, &record) == MFX_ERR_NONE;
    }
    // The order matters: the session lets go of the plug-in while it still exists, the plug-in is
    // released while its code is still loaded, and the module goes last.
    ~RegisteredEncoder()
    {
        if (m_Registered) {
            EXPECT_EQ(MFXVideoUSER_Unregister(m_Session, MFX_PLUGINTYPE_VIDEO_ENCODE), MFX_ERR_NONE);
        }
        if (m_Plugin)
            m_Plugin->Release();
        if (m_Module)
            FreeLibrary(m_Module);
    }
    // A copy would unregister, release and unload the same things a second time.
    RegisteredEncoder(const RegisteredEncoder&) = delete;
    RegisteredEncoder& operator=(const RegisteredEncoder&) = delete;

    bool Registered() const { return m_Registered; }

private:
    mfxSession m_Session;
    HMODULE m_Module = nullptr;
    MFXEncoderPlugin* m_Plugin = nullptr;
    std::unique_ptr<MFXPluginAdapter<MFXEncoderPlugin>> m_Adapter;
    bool m_Registered = false;
};

struct EncodeCase {
    mfxU16 gopSize, refDist;
    int frames;
    bool fromRgb;  // through the runtime's pre-processing from RGB32
};

class EndToEndTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EndToEndTest, EncodesAMovingPictureThatOtherDecodersRead)
{
    const EncodeCase c = GetParam();
    SdkSession session;
    // Declared after the session, so it is destroyed first and can still unregister from a live
    // session.
    RegisteredEncoder encoder(session);
    ASSERT_TRUE(encoder.Registered()) << "KEncH265Krn.dll was not registered";

    mfxVideoParam par = EncoderParams(WIDTH, HEIGHT, c.gopSize, c.refDist, 28);
    mfxVideoParam checked{};
    ASSERT_EQ(MFXVideoENCODE_Query(session, &par, &checked), MFX_ERR_NONE);
    mfxFrameAllocRequest request{};
    ASSERT_EQ(MFXVideoENCODE_QueryIOSurf(session, &par, &request), MFX_ERR_NONE);
    ASSERT_EQ(MFXVideoENCODE_Init(session, &par), MFX_ERR_NONE);
    mfxVideoParam actual{};
    ASSERT_EQ(MFXVideoENCODE_GetVideoParam(session, &actual), MFX_ERR_NONE);
    // The SDK counts this size in units of 1000 bytes times the multiplier, where 0 means 1. A
    // size of 50 with multiplier 0 gives 50000 bytes.
    const mfxU32 bufferSize =
        actual.mfx.BufferSizeInKB * std::max<mfxU16>(actual.mfx.BRCParamMultiplier, 1) * 1000u;
    ASSERT_GT(bufferSize, 0u);

    mfxVideoParam vpp{};
    if (c.fromRgb) {
        vpp.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
        // Both sides start out equal and only the input's format changes, so pre-processing
        // converts colour without scaling.
        vpp.vpp.In = vpp.vpp.Out = par.mfx.FrameInfo;
        vpp.vpp.In.FourCC = MFX_FOURCC_RGB4;
        vpp.vpp.In.ChromaFormat = MFX_CHROMAFORMAT_YUV444;
        ASSERT_EQ(MFXVideoVPP_Init(session, &vpp), MFX_ERR_NONE);
    }

    const mfxFrameInfo& info = par.mfx.FrameInfo;
    // Surfaces only point at their pixels and the encoder may keep several back, so every frame's
    // buffers live until the end. Sizing the vectors up front keeps the surfaces at fixed
    // addresses.
    std::vector<Bytes> pixels(c.frames);
    std::vector<mfxFrameSurface1> inputs(c.frames), converted(c.frames);
    std::vector<Bytes> convertedPixels(c.frames);
    Bytes stream, data(bufferSize);
    std::string sdkTypes;
    mfxBitstream bs{};
    bs.Data = data.data();
    bs.MaxLength = bufferSize;
    // Waits for one frame, appends its bytes to the stream and empties the buffer for the next. A
    // failed assertion leaves only the lambda, but the missing type letter then fails the count
    // after draining.
    auto collect = [&](mfxSyncPoint point) {
        ASSERT_EQ(MFXVideoCORE_SyncOperation(session, point, MFX_INFINITE), MFX_ERR_NONE);
        stream.insert(stream.end(), bs.Data + bs.DataOffset, bs.Data + bs.DataOffset + bs.DataLength);
        sdkTypes += bs.FrameType & MFX_FRAMETYPE_I ? 'I' : bs.FrameType & MFX_FRAMETYPE_P ? 'P' : 'B';
        bs.DataOffset = bs.DataLength = 0;
    };
    for (int i = 0; i < c.frames; ++i) {
        const Picture picture = MovingPicture(WIDTH, HEIGHT, i);
        const Bitmap bitmap{info.Width, info.Height, 0, 0};
        mfxFrameSurface1* surface = nullptr;
        if (c.fromRgb) {
            pixels[i] = Pack(picture, Layout::RGB32, bitmap);
            inputs[i] = SurfaceOver(pixels[i], MFX_FOURCC_RGB4, info.Width, info.Height, 4 * info.Width);
            // NV12 needs a full luma plane and half as much again for chroma: 176 by 144 would
            // take 38016 bytes.
            convertedPixels[i] = Bytes(info.Width * info.Height * 3 / 2);
            converted[i] =
                SurfaceOver(convertedPixels[i], MFX_FOURCC_NV12, info.Width, info.Height, info.Width);
            for (mfxFrameSurface1* s : {&inputs[i], &converted[i]}) {
                s->Info.CropW = WIDTH;
                s->Info.CropH = HEIGHT;
            }
            mfxSyncPoint point = nullptr;
            // The conversion's sync point is not waited on here, so the surface may still be
            // unwritten when it goes to the encoder.
            ASSERT_EQ(MFXVideoVPP_RunFrameVPPAsync(session, &inputs[i], &converted[i], nullptr, &point),
                      MFX_ERR_NONE);
            surface = &converted[i];  // the encoder waits for the conversion itself
        } else {
            pixels[i] = Pack(picture, Layout::NV12, bitmap);
            inputs[i] = SurfaceOver(pixels[i], MFX_FOURCC_NV12, info.Width, info.Height, info.Width);
            inputs[i].Info.CropW = WIDTH;
            inputs[i].Info.CropH = HEIGHT;
            surface = &inputs[i];
        }
        // Timestamps run on the SDK's 90 kHz clock, so 3000 ticks are one thirtieth of a second.
        surface->Data.TimeStamp = 3000ull * i;
        mfxSyncPoint point = nullptr;
        const mfxStatus status = MFXVideoENCODE_EncodeFrameAsync(session, nullptr, surface, &bs, &point);
        // The encoder kept the picture without producing output, so there is no sync point to
        // collect.
        if (status == MFX_ERR_MORE_DATA)
            continue;
        ASSERT_EQ(status, MFX_ERR_NONE);
        collect(point);
    }
    // Null surfaces drain the frames held back, one per call, until the encoder reports that
    // nothing is left.
    for (;;) {
        mfxSyncPoint point = nullptr;
        const mfxStatus status = MFXVideoENCODE_EncodeFrameAsync(session, nullptr, nullptr, &bs, &point);
        if (status == MFX_ERR_MORE_DATA)
            break;
        ASSERT_EQ(status, MFX_ERR_NONE);
        collect(point);
    }
    ASSERT_EQ(sdkTypes.size(), static_cast<size_t>(c.frames));
    mfxEncodeStat stat{};
    ASSERT_EQ(MFXVideoENCODE_GetEncodeStat(session, &stat), MFX_ERR_NONE);
    EXPECT_EQ(stat.NumFrame, static_cast<mfxU32>(c.frames));
    // The statistics must account for every byte collected.
    EXPECT_EQ(stat.NumBit, 8ull * stream.size());
    EXPECT_EQ(MFXVideoENCODE_Close(session), MFX_ERR_NONE);
    if (c.fromRgb) {
        EXPECT_EQ(MFXVideoVPP_Close(session), MFX_ERR_NONE);
    }

    // The types compared are those FFmpeg finds in the stream; the ones the SDK reported serve
    // only for the count above.
    const std::string expectedTypes = ExpectedTypes(c.gopSize, c.refDist, c.frames);
    const DecodedVideo byFfmpeg = DecodeWithFfmpeg(stream);
    EXPECT_EQ(byFfmpeg.messages, "");
    EXPECT_EQ(byFfmpeg.types, expectedTypes);
    EXPECT_TRUE(DecodesToMovingPictures(stream, WIDTH, HEIGHT, c.frames));
    const DecodedVideo byLibde265 = DecodeWithLibde265(stream, WIDTH, HEIGHT);
    EXPECT_EQ(byLibde265.messages, "");
    ASSERT_EQ(byLibde265.pictures.size(), static_cast<size_t>(c.frames));
    // Picture i is compared with source i, so pictures that came out in the wrong order would fail
    // here as well as badly coded ones.
    for (int i = 0; i < c.frames; ++i)
        EXPECT_GE(Psnr(byLibde265.pictures[i].y, MovingPicture(WIDTH, HEIGHT, i).y), 35) << "frame " << i;
}

// The lengths cover GOP boundaries: 12 frames at a GOP of 5 end in a partial GOP of 2, 26 at 13
// make two full ones, and the RGB case runs a single one.
INSTANTIATE_TEST_SUITE_P(Gops, EndToEndTest,
                         testing::Values(EncodeCase{0, 1, 10, false}, EncodeCase{5, 1, 12, false},
                                         EncodeCase{13, 3, 26, false}, EncodeCase{13, 3, 13, true}));

}  // namespace
