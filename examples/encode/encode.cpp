// encode: a small Media Foundation host for the H.265 encoder transform.
//
// It finds the registered transform with MFTEnumEx, gives it 8-bit 4:2:0 pictures from a Y4M file (or a
// moving test picture of its own) as I420 samples, and writes what comes out, an Annex B H.265 stream, to a
// file. Each step is the plain form that any Media Foundation host takes with any encoder transform.
#include <windows.h>
#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <wrl/client.h>

#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "examples/encode/y4m_reader.h"

using Microsoft::WRL::ComPtr;

namespace {

// The standard codec properties that the encoder answers (codecapi.h names them CODECAPI_AVEncCommon*).
constexpr GUID AVEncCommonQuality = {
    0xFCBF57A3, 0x7EA5, 0x4B0C, {0x96, 0x44, 0x69, 0xB4, 0x0C, 0x39, 0xC3, 0x91}};
constexpr GUID AVEncCommonMeanBitRate = {
    0xF7222374, 0x2144, 0x4815, {0xB5, 0x50, 0xA3, 0x7F, 0x8E, 0x12, 0xEE, 0x52}};
constexpr GUID AVEncCommonRateControlMode = {
    0x1C0608E9, 0x370C, 0x4710, {0x8A, 0x58, 0xCB, 0x61, 0x81, 0xC4, 0x24, 0x23}};
// Values of the eAVEncCommonRateControlMode enumeration in codecapi.h: constant bit rate and
// quality.
constexpr ULONG RATE_CONTROL_CBR = 0;
constexpr ULONG RATE_CONTROL_QUALITY = 3;
// The Annex B H.265 subtype, {35363268-0000-0010-8000-00AA00389B71}.
constexpr GUID MFVideoFormat_h265 = {
    0x35363268, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

const char USAGE[] =
    "usage: encode [--quality 1..51 | --bitrate KBPS] [INPUT.y4m [OUTPUT.h265]]\n"
    "\n"
    "Encodes an 8-bit 4:2:0 Y4M file to an Annex B H.265 stream with the registered encoder transform.\n"
    "Without INPUT it encodes a moving test picture; OUTPUT defaults to out.h265.\n";

// What the command line asks for. At most one of quality and bitrateKbps is nonzero after a
// successful parse, and an empty input selects the test picture.
struct Options {
    int quality = 0;  // 0: the encoder's own setting
    int bitrateKbps = 0;
    std::wstring input;
    std::wstring output = L"out.h265";
};

// Returns the exit code 1, so that a caller can report and leave in one statement. With S_OK, the
// default, no result code is printed.
int Fail(const char* message, HRESULT hr = S_OK)
{
    if (hr != S_OK) {
        std::fprintf(stderr, "encode: %s (0x%08lX)\n", message, static_cast<unsigned long>(hr));
    } else {
        std::fprintf(stderr, "encode: %s\n", message);
    }
    return 1;
}

bool ParseOptions(int argc, wchar_t** argv, Options* options, bool* help)
{
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        // Help ends the parse at once: what follows it is not checked, but an unusable argument
        // before it has already failed.
        if (arg == L"--help" || arg == L"-h") {
            *help = true;
            return true;
        }
        // An option that comes last has no value to read. It falls through to the test for a
        // leading dash and is refused there.
        if ((arg == L"--quality" || arg == L"--bitrate") && i + 1 < argc) {
            // _wtoi gives 0 for text that does not start with a number, which the lower limit of 1
            // then refuses.
            const int value = _wtoi(argv[++i]);
            if (arg == L"--quality") {
                if (value < 1 || value > 51) {
                    return false;
                }
                options->quality = value;
            } else {
                // The upper limit keeps the later product in range: 800,000 × 1000 is 800,000,000,
                // which fits the 32-bit ULONG that Encode passes.
                if (value < 1 || value > 800000) {
                    return false;
                }
                options->bitrateKbps = value;
            }
        } else if (!arg.empty() && arg[0] == L'-') {
            return false;
        } else {
            files.push_back(arg);
        }
    }
    // Quality and bit rate select different rate control modes, so giving both is refused. Zero
    // means that the option was absent.
    if (files.size() > 2 || (options->quality && options->bitrateKbps)) {
        return false;
    }
    if (!files.empty()) {
        options->input = files[0];
    }
    if (files.size() == 2) {
        options->output = files[1];
    }
    return true;
}

// The first registered H.265 encoder transform that takes I420.
HRESULT FindEncoder(IMFTransform** ppEncoder)
{
    MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_I420};
    MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_h265};
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    HRESULT hr = MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_SORTANDFILTER,
                           &input, &output, &activates, &count);
    // MFTEnumEx also succeeds when nothing matches, and activates[0] must not be read then.
    if (SUCCEEDED(hr) && count == 0) {
        hr = MF_E_NOT_FOUND;
    }
    if (SUCCEEDED(hr)) {
        hr = activates[0]->ActivateObject(IID_PPV_ARGS(ppEncoder));
    }
    // The caller owns a reference to each activation object as well as the array, so all are
    // released, not just the one used. After a failed enumeration count is 0 and the array pointer
    // null, which CoTaskMemFree accepts.
    for (UINT32 i = 0; i < count; ++i) {
        activates[i]->Release();
    }
    CoTaskMemFree(activates);
    return hr;
}

HRESULT SetCodecValue(IMFTransform* encoder, const GUID& property, ULONG value)
{
    ComPtr<ICodecAPI> codec;
    HRESULT hr = encoder->QueryInterface(IID_ICodecAPI, reinterpret_cast<void**>(codec.GetAddressOf()));
    if (FAILED(hr)) {
        return hr;
    }
    VARIANT v;
    VariantInit(&v);
    // The variant holds a plain 32-bit number and owns no memory, so it needs no VariantClear.
    v.vt = VT_UI4;
    v.ulVal = value;
    return codec->SetValue(&property, &v);
}

// Input type first, then one of the output types that the encoder offers for it.
HRESULT NegotiateTypes(IMFTransform* encoder, const VideoFormat& format)
{
    ComPtr<IMFMediaType> input;
    HRESULT hr = MFCreateMediaType(&input);
    if (FAILED(hr)) {
        return hr;
    }
    input->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    input->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_I420);
    MFSetAttributeSize(input.Get(), MF_MT_FRAME_SIZE, format.width, format.height);
    MFSetAttributeRatio(input.Get(), MF_MT_FRAME_RATE, format.rateNumerator, format.rateDenominator);
    MFSetAttributeRatio(input.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    input->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    if (FAILED(hr = encoder->SetInputType(0, input.Get(), 0))) {
        return hr;
    }
    for (DWORD i = 0;; ++i) {
        ComPtr<IMFMediaType> output;
        // This call also ends the loop: past the last offered type it fails, so an encoder that
        // offers no H.265 type returns that error.
        if (FAILED(hr = encoder->GetOutputAvailableType(0, i, &output))) {
            return hr;
        }
        GUID subtype{};
        output->GetGUID(MF_MT_SUBTYPE, &subtype);
        if (subtype == MFVideoFormat_h265) {
            return encoder->SetOutputType(0, output.Get(), 0);
        }
    }
}

// Pulls every sample that is ready and appends it to the file.
HRESULT WriteReadyOutput(IMFTransform* encoder, FILE* file, unsigned long long* pBytes)
{
    MFT_OUTPUT_STREAM_INFO info{};
    HRESULT hr = encoder->GetOutputStreamInfo(0, &info);
    if (FAILED(hr)) {
        return hr;
    }
    for (;;) {
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> buffer;
        MFCreateSample(&sample);
        // The host supplies the output buffer. If the encoder states no size, 1 << 22 gives
        // 4,194,304 bytes, or 4 MiB.
        MFCreateMemoryBuffer(info.cbSize ? info.cbSize : 1 << 22, &buffer);
        sample->AddBuffer(buffer.Get());
        MFT_OUTPUT_DATA_BUFFER data{};
        data.pSample = sample.Get();
        DWORD status = 0;
        hr = encoder->ProcessOutput(0, 1, &data, &status);
        // This is the normal way out: the encoder has nothing ready, and the caller may go on with
        // the next picture.
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
            return S_OK;
        }
        if (FAILED(hr)) {
            return hr;
        }
        BYTE* bytes = nullptr;
        DWORD length = 0;
        // The length is the buffer's current length, the bytes filled in, and not its capacity.
        buffer->Lock(&bytes, nullptr, &length);
        const size_t written = std::fwrite(bytes, 1, length, file);
        buffer->Unlock();
        if (written != length) {
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        }
        *pBytes += length;
    }
}

HRESULT MakeSample(const std::vector<BYTE>& picture, LONGLONG time, LONGLONG duration, IMFSample** ppSample)
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr)) {
        hr = MFCreateMemoryBuffer(static_cast<DWORD>(picture.size()), &buffer);
    }
    BYTE* bytes = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = buffer->Lock(&bytes, nullptr, nullptr))) {
        std::memcpy(bytes, picture.data(), picture.size());
        buffer->Unlock();
        // A new buffer has a current length of 0, so without this the encoder would see an empty
        // picture.
        buffer->SetCurrentLength(static_cast<DWORD>(picture.size()));
        sample->AddBuffer(buffer.Get());
        sample->SetSampleTime(time);
        sample->SetSampleDuration(duration);
        *ppSample = sample.Detach();
    }
    return hr;
}

int Encode(const Options& options)
{
    // The pictures: a file, or the test picture.
    PictureSource source;
    std::string problem;
    if (!(options.input.empty() ? source.OpenTestPicture() : source.OpenY4m(options.input, &problem))) {
        return Fail(problem.c_str());
    }
    const VideoFormat format = source.Format();

    ComPtr<IMFTransform> encoder;
    HRESULT hr = FindEncoder(&encoder);
    if (FAILED(hr)) {
        return Fail("no registered H.265 encoder transform was found", hr);
    }
    if (options.quality) {
        SetCodecValue(encoder.Get(), AVEncCommonRateControlMode, RATE_CONTROL_QUALITY);
        hr = SetCodecValue(encoder.Get(), AVEncCommonQuality, static_cast<ULONG>(options.quality));
    } else if (options.bitrateKbps) {
        SetCodecValue(encoder.Get(), AVEncCommonRateControlMode, RATE_CONTROL_CBR);
        // The option is in kilobits per second and the property in bits per second: 5000 becomes
        // 5,000,000.
        hr = SetCodecValue(encoder.Get(), AVEncCommonMeanBitRate,
                           static_cast<ULONG>(options.bitrateKbps) * 1000);
    }
    // With neither option given, hr still holds the success of FindEncoder and the encoder keeps
    // its own settings.
    if (FAILED(hr)) {
        return Fail("the encoder refused the setting", hr);
    }
    if (FAILED(hr = NegotiateTypes(encoder.Get(), format))) {
        return Fail("the encoder refused the picture format", hr);
    }

    // The file is opened only after the encoder has accepted the format, so a refusal leaves an
    // existing output file untouched.
    FILE* file = _wfopen(options.output.c_str(), L"wb");
    if (!file) {
        return Fail("cannot create the output file");
    }
    const bool terminal = _isatty(_fileno(stderr));
    // Media Foundation counts time in units of 100 ns, 10,000,000 to the second. At 25/1 a frame
    // lasts 400,000 units; at 30000/1001 the division cuts 333,666.67 down to 333,666.
    const LONGLONG frameTime = 10000000LL * format.rateDenominator / format.rateNumerator;
    const auto started = std::chrono::steady_clock::now();
    unsigned long long bytes = 0;
    int frames = 0;
    std::vector<BYTE> picture;
    while (SUCCEEDED(hr)) {
        const PictureSource::Result read = source.Next(&picture, &problem);
        if (read == PictureSource::Result::End) {
            // The end of the input leaves hr a success, which is what lets the drain below run.
            break;
        }
        if (read == PictureSource::Result::Error) {
            std::fclose(file);
            return Fail(problem.c_str());
        }
        ComPtr<IMFSample> sample;
        // The first picture has time 0. The product is 64 bits wide because frameTime is, so long
        // inputs do not overflow an int.
        hr = MakeSample(picture, frames * frameTime, frameTime, &sample);
        // The encoder takes no input while output waits, and its output comes from a thread of its own:
        // pull what is ready, then offer the picture again.
        while (SUCCEEDED(hr) && (hr = encoder->ProcessInput(0, sample.Get(), 0)) == MF_E_NOTACCEPTING) {
            hr = WriteReadyOutput(encoder.Get(), file, &bytes);
        }
        if (SUCCEEDED(hr)) {
            hr = WriteReadyOutput(encoder.Get(), file, &bytes);
        }
        ++frames;
        if (terminal && frames % 10 == 0) {
            std::fprintf(stderr, "\r%d frames, %llu bytes", frames, bytes);
        }
    }
    // The end of the stream, then the drain, as Media Foundation hosts announce it: the encoder gives back
    // the frames that it still holds.
    if (SUCCEEDED(hr)) {
        encoder->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
        encoder->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
        // After the drain, a request for more input means that the encoder has given back its last
        // frame, so the same function serves here.
        hr = WriteReadyOutput(encoder.Get(), file, &bytes);
        encoder->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    }
    std::fclose(file);
    if (FAILED(hr)) {
        return Fail("encoding failed", hr);
    }
    // The time covers reading the pictures and writing the file as well as encoding.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "%s%d frames of %ux%u in %.1f s (%.1f frames/s), %llu bytes\n", terminal ? "\r" : "",
                 frames, format.width, format.height, seconds, seconds > 0 ? frames / seconds : 0.0, bytes);
    return 0;
}

}  // namespace

// The exit code is 0 for success or help, 1 for a failure while starting or encoding, and 2 for
// unusable options.
int wmain(int argc, wchar_t** argv)
{
    Options options;
    bool help = false;
    if (!ParseOptions(argc, argv, &options, &help)) {
        std::fputs("encode: the options are not usable (see --help)\n", stderr);
        return 2;
    }
    if (help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
        FAILED(MFStartup(MF_VERSION, MFSTARTUP_LITE))) {
        return Fail("Media Foundation did not start");
    }
    // Encode holds its COM pointers in its own scope, so they are released on its return, before
    // Media Foundation and COM shut down. Moving its body in here would turn that order round.
    const int status = Encode(options);
    MFShutdown();
    CoUninitialize();
    return status;
}
