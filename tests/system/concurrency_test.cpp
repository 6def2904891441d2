// Four transforms encode at once, each on a thread of its own, while a fifth thread keeps changing and
// reading their settings through the automation interface and ICodecAPI. Every stream keeps all its frames
// and decodes.
#include <mferror.h>
#include <strmif.h>

#include <atomic>
#include <random>
#include <thread>

#include "tests/system/reliability.h"

namespace {

// Also the length of the arrays in the test and the range from which Meddle picks a transform.
constexpr int ENCODERS = 4;
const InputFormat FORMATS[ENCODERS] = {{"NV12_160x96", Layout::NV12, 160, 96},
                                       {"I420_152x90", Layout::I420, 152, 90},
                                       {"YUY2_160x96", Layout::YUY2, 160, 96},
                                       {"RGB32_152x90", Layout::RGB32, 152, 90}};
// The standard codec properties AVEncCommonQuality and AVEncCommonMeanBitRate.
constexpr GUID CODEC_QUALITY = {0xFCBF57A3, 0x7EA5, 0x4B0C, {0x96, 0x44, 0x69, 0xB4, 0x0C, 0x39, 0xC3, 0x91}};
constexpr GUID CODEC_MEAN_BIT_RATE = {
    0xF7222374, 0x2144, 0x4815, {0xB5, 0x50, 0xA3, 0x7F, 0x8E, 0x12, 0xEE, 0x52}};

// Each encoding thread writes to a Result of its own, and the test reads it after the join, so no
// lock is needed. The frame stays at -1 if the failure came at the end of the stream instead of at
// a frame.
struct Result {
    HRESULT failure = S_OK;
    int frame = -1;
    std::vector<EncodedSample> samples;
};

// One host's loop: push a frame, pull what is ready, and drain at the end.
void Encode(IMFTransform* transform, const InputFormat& format, int frames, Result* result)
{
    // COM is initialised for each thread separately, and CoUninitialize at the end balances this
    // call.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    OutputPuller puller;
    // Collects samples until the transform has no more. Asking for more input is the normal end
    // and is turned into S_OK; any other status is passed on as it is.
    auto pull = [&] {
        EncodedSample e;
        HRESULT hr;
        while ((hr = puller.Pull(transform, &e)) == S_OK) {
            result->samples.push_back(std::move(e));
        }
        return hr == MF_E_TRANSFORM_NEED_MORE_INPUT ? S_OK : hr;
    };
    for (int i = 0; i < frames && SUCCEEDED(result->failure); ++i) {
        ComPtr<IMFSample> sample = MakeSample(PackedPicture(format, i), i * FRAME_TIME);
        HRESULT hr;
        // A transform that is full gets its output pulled and is then offered the same sample
        // again, so no frame is lost. The loop ends once the sample is accepted or either side
        // fails, and hr then holds the status that ended it.
        while ((hr = transform->ProcessInput(0, sample.Get(), 0)) == MF_E_NOTACCEPTING &&
               SUCCEEDED(hr = pull())) {
        }
        if (FAILED(hr) || FAILED(hr = pull())) {
            result->failure = hr;
            result->frame = i;
        }
    }
    if (SUCCEEDED(result->failure)) {
        // The last pull has to bring out the frames that the transform still holds; otherwise the
        // test finds too few samples.
        result->failure = transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
        if (SUCCEEDED(result->failure)) {
            result->failure = pull();
        }
    }
    CoUninitialize();
}

// Settings that keep every picture recognisable, written and read back while the encoders run.
void Meddle(IMFTransform* const* transforms, const std::atomic<bool>* done, long* rounds, HRESULT* failure)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The fixed seed gives the same sequence of choices in every run, though not the same timing
    // against the encoders.
    std::mt19937 random(7);
    while (!*done && SUCCEEDED(*failure)) {
        IMFTransform* transform = transforms[random() % ENCODERS];
        // Gives 18 to 29. The same number is written again below through ICodecAPI.
        const long quality = 18 + static_cast<long>(random() % 12);
        HRESULT hr = PutProperty(transform, L"QualityFactor", Long(quality));
        VARIANT v;
        if (SUCCEEDED(hr)) {
            hr = GetProperty(transform, L"QualityFactor", &v);
        }
        if (SUCCEEDED(hr)) {
            // Gives 0 to 4.
            hr = PutProperty(transform, L"PFrameInterval", Long(static_cast<long>(random() % 5)));
        }
        if (SUCCEEDED(hr)) {
            hr = PutProperty(transform, L"EnableRateControl", Bool(random() % 2));
        }
        // Gives 1000000 to 1999999.
        const long bitRate = 1000000 + static_cast<long>(random() % 1000000);
        if (SUCCEEDED(hr)) {
            hr = PutProperty(transform, L"BitRate", Long(bitRate));
        }
        ComPtr<ICodecAPI> codec;
        if (SUCCEEDED(hr)) {
            hr = transform->QueryInterface(IID_ICodecAPI, reinterpret_cast<void**>(codec.GetAddressOf()));
        }
        if (SUCCEEDED(hr)) {
            VARIANT value;
            VariantInit(&value);
            // The bit rate was written through the automation interface and is read through
            // ICodecAPI, which checks that both reach the same setting: 1234567 written there must
            // come back here as a VT_UI4 of 1234567.
            hr = codec->GetValue(&CODEC_MEAN_BIT_RATE, &value);
            // Nobody else writes the settings, so they read back as written.
            if (SUCCEEDED(hr) && (value.vt != VT_UI4 || value.ulVal != static_cast<ULONG>(bitRate))) {
                hr = E_UNEXPECTED;
            }
        }
        if (SUCCEEDED(hr)) {
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_UI4;
            value.ulVal = static_cast<ULONG>(quality);
            hr = codec->SetValue(&CODEC_QUALITY, &value);
        }
        // The first failure is kept and ends the loop, as every step after it in the round is
        // skipped.
        if (FAILED(hr)) {
            *failure = hr;
        }
        ++*rounds;
    }
    CoUninitialize();
}

class ConcurrencyTest : public EncoderTest {};

TEST_F(ConcurrencyTest, FourEncodersOnFourThreadsWhileAFifthChangesTheirSettings)
{
    const int frames = LongRun() ? 1000 : 40;
    ComPtr<IMFTransform> transforms[ENCODERS];
    ComPtr<IMFMediaType> outputs[ENCODERS];
    for (int i = 0; i < ENCODERS; ++i) {
        ASSERT_EQ(CreateEncoder(&transforms[i]), S_OK);
        // Every transform starts from the default settings, before its types are negotiated.
        ASSERT_EQ(CallMethod(transforms[i].Get(), L"ResetToDefaults", {Long(0)}), S_OK);
        outputs[i] = Negotiate(transforms[i].Get(), FORMATS[i], i % 3);
        ASSERT_TRUE(outputs[i]);
    }
    // The threads get plain pointers. The ComPtr array keeps the transforms alive until the test
    // returns, which is after all the joins.
    IMFTransform* raw[ENCODERS];
    for (int i = 0; i < ENCODERS; ++i) {
        raw[i] = transforms[i].Get();
    }
    std::atomic<bool> done{false};
    long rounds = 0;
    HRESULT meddled = S_OK;
    // From here to the last join there must be no ASSERT: it would return from the test, and
    // destroying a thread that has not been joined ends the process.
    std::thread meddler(Meddle, raw, &done, &rounds, &meddled);
    Result results[ENCODERS];
    std::vector<std::thread> encoders;
    encoders.reserve(ENCODERS);
    for (int i = 0; i < ENCODERS; ++i) {
        // std::thread copies its arguments, so the format is wrapped in std::cref to reach Encode
        // as a reference to the table's entry.
        encoders.emplace_back(Encode, raw[i], std::cref(FORMATS[i]), frames, &results[i]);
    }
    for (std::thread& t : encoders) {
        t.join();
    }
    // Set only after all encoders have ended, so the settings keep changing until the last stream
    // is drained. Once the meddler is joined as well, rounds and meddled can be read without a
    // lock.
    done = true;
    meddler.join();
    std::printf("%d frames in each of %d streams while the settings changed %ld times\n", frames, ENCODERS,
                rounds);
    EXPECT_EQ(meddled, S_OK);
    // Without a single round the streams would have been encoded undisturbed and the test would
    // prove nothing.
    EXPECT_GT(rounds, 0);
    for (int i = 0; i < ENCODERS; ++i) {
        const InputFormat& f = FORMATS[i];
        EXPECT_EQ(results[i].failure, S_OK) << f.name << " at frame " << results[i].frame;
        // Each input frame must give exactly one sample, whatever the settings did meanwhile.
        ASSERT_EQ(results[i].samples.size(), static_cast<size_t>(frames)) << f.name;
        // The limit is 28 dB rather than the default 35, as quality and bit rate change while
        // these pictures are encoded.
        EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(outputs[i].Get(), results[i].samples), f.width, f.height,
                                            frames, 28))
            << f.name;
    }
}

}  // namespace
