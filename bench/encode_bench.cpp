// bench_encode: the encoder transform against x265 itself, in one run.
//
// The same moving 1920 x 1080 pictures go, in turn, through the registered transform by COM, as a host would
// give them, and through x265's own API with the parameters that the plug-in derives from the transform's
// default settings. Each line ends in ratio=<our time / x265's>, the median of the rounds' ratios of
// elapsed time; cpu= is the same for the processor time of all the process's threads, which the load of a
// shared machine moves less. x265 is given every picture as the three planes of 4:2:0 that it takes (for
// RGB32, the picture that the RGB bytes stand for), so our time also holds what the transform does to bring
// each format there: a copy into the SDK's surfaces (1080 rows are not a whole number of the encoder's
// 16-row units), a conversion to NV12 where the input is something else, and the plug-in's split of NV12's
// chroma.
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <x265.h>

#include "platform/mfx/x265/address_space.h"
#include "platform/mfx/x265/thread_pool.h"
#include "platform/mfx/x265/x265_settings.h"

using Microsoft::WRL::ComPtr;

namespace {

// The transform's class, {3c1e5a50-8d27-4b6e-a1f3-52c9e07b6d10}.
constexpr CLSID CLSID_Encoder = {
    0x3c1e5a50, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};
// The Annex B H.265 subtype, {35363268-0000-0010-8000-00AA00389B71}.
constexpr GUID MFVideoFormat_h265 = {
    0x35363268, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int RATE = 25;
constexpr LONGLONG FRAME_TIME = 10000000LL / RATE;

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// An 8-bit 4:2:0 picture in three tight planes.
struct Picture {
    Bytes y, u, v;
};

uint8_t Clamp(double value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Frame `t` of a smooth scene of moving waves, in studio range: every picture differs from the last, and
// both chroma planes carry detail, so the encoder has real work.
Picture MovingPicture(int t)
{
    Picture p;
    p.y.resize(static_cast<size_t>(WIDTH) * HEIGHT);
    p.u.resize(static_cast<size_t>(WIDTH / 2) * (HEIGHT / 2));
    p.v.resize(p.u.size());
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const double wave = 60 * std::sin((x + 4.0 * t) / 37) * std::cos((y - 2.0 * t) / 23) +
                                30 * std::sin((x + y + 6.0 * t) / 61);
            p.y[static_cast<size_t>(y) * WIDTH + x] = Clamp(126 + wave);
        }
    }
    for (int y = 0; y < HEIGHT / 2; ++y) {
        for (int x = 0; x < WIDTH / 2; ++x) {
            const size_t i = static_cast<size_t>(y) * (WIDTH / 2) + x;
            p.u[i] = Clamp(128 + 40 * std::sin((x - 3.0 * t) / 53) * std::cos(y / 31.0));
            p.v[i] = Clamp(128 + 40 * std::cos((y + 2.0 * t) / 47) * std::sin(x / 29.0));
        }
    }
    return p;
}

enum class Layout { NV12, I420, YUY2, RGB32 };

struct Format {
    const char* name;
    Layout layout;
    GUID subtype;
    int bytesPerPixel;  // of the first plane
};

const Format FORMATS[] = {{"encode-nv12", Layout::NV12, MFVideoFormat_NV12, 1},
                          {"encode-i420", Layout::I420, MFVideoFormat_I420, 1},
                          {"encode-yuy2", Layout::YUY2, MFVideoFormat_YUY2, 2},
                          {"encode-rgb32", Layout::RGB32, MFVideoFormat_RGB32, 4}};

// The picture as the bytes of a sample in `layout`. RGB follows BT.601, from studio range to full range.
Bytes Pack(const Picture& p, Layout layout)
{
    const size_t pixels = static_cast<size_t>(WIDTH) * HEIGHT;
    const auto chroma = [&p](const Bytes& plane, int x, int y) {
        return plane[static_cast<size_t>(y / 2) * (WIDTH / 2) + x / 2];
    };
    Bytes out;
    switch (layout) {
    case Layout::I420:
        out = p.y;
        out.insert(out.end(), p.u.begin(), p.u.end());
        out.insert(out.end(), p.v.begin(), p.v.end());
        break;
    case Layout::NV12:
        out = p.y;
        for (size_t i = 0; i < p.u.size(); ++i) {
            out.push_back(p.u[i]);
            out.push_back(p.v[i]);
        }
        break;
    case Layout::YUY2:
        out.reserve(pixels * 2);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; x += 2) {
                out.push_back(p.y[static_cast<size_t>(y) * WIDTH + x]);
                out.push_back(chroma(p.u, x, y));
                out.push_back(p.y[static_cast<size_t>(y) * WIDTH + x + 1]);
                out.push_back(chroma(p.v, x, y));
            }
        }
        break;
    case Layout::RGB32:
        out.reserve(pixels * 4);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const double l = 1.164 * (p.y[static_cast<size_t>(y) * WIDTH + x] - 16);
                const double cb = chroma(p.u, x, y) - 128;
                const double cr = chroma(p.v, x, y) - 128;
                out.push_back(Clamp(l + 2.017 * cb));
                out.push_back(Clamp(l - 0.392 * cb - 0.813 * cr));
                out.push_back(Clamp(l + 1.596 * cr));
                out.push_back(0xFF);
            }
        }
        break;
    }
    return out;
}

// The 4:2:0 picture that RGB32 bytes stand for, by BT.601's integer formulas back to studio range, each
// chroma sample from the mean of four pixels. RGB cannot hold every colour of the moving test picture (the
// brightest clip), so x265 is given this one in its place: then both encoders have the same work.
Picture FromRgb32(const Bytes& rgb)
{
    Picture p;
    p.y.resize(static_cast<size_t>(WIDTH) * HEIGHT);
    p.u.resize(static_cast<size_t>(WIDTH / 2) * (HEIGHT / 2));
    p.v.resize(p.u.size());
    const auto pixel = [&rgb](int x, int y) { return &rgb[(static_cast<size_t>(y) * WIDTH + x) * 4]; };
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const uint8_t* bgr = pixel(x, y);
            p.y[static_cast<size_t>(y) * WIDTH + x] =
                static_cast<uint8_t>(((66 * bgr[2] + 129 * bgr[1] + 25 * bgr[0] + 128) >> 8) + 16);
        }
    }
    for (int y = 0; y < HEIGHT / 2; ++y) {
        for (int x = 0; x < WIDTH / 2; ++x) {
            int b = 0, g = 0, r = 0;
            for (int k = 0; k < 4; ++k) {
                const uint8_t* bgr = pixel(2 * x + k % 2, 2 * y + k / 2);
                b += bgr[0];
                g += bgr[1];
                r += bgr[2];
            }
            const size_t i = static_cast<size_t>(y) * (WIDTH / 2) + x;
            // The sums are four times the mean, hence the two more bits of the shift.
            p.u[i] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
            p.v[i] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
        }
    }
    return p;
}

// What the plug-in receives from the transform's default settings: constant QP 28 for I pictures (29 and
// 30 for P and B), one B picture between references, 12 P pictures between I pictures, the balanced target
// usage. The engine's own tests pin that mapping; the streams' equality below shows that it still holds.
mfxVideoParam DefaultVideoParam()
{
    mfxVideoParam par{};
    mfxInfoMFX& mfx = par.mfx;
    mfx.CodecId = MFX_CODEC_HEVC;
    mfx.TargetUsage = MFX_TARGETUSAGE_BALANCED;
    mfx.GopRefDist = 2;
    mfx.GopPicSize = (12 - 1) * 2 + 1;
    mfx.RateControlMethod = MFX_RATECONTROL_CQP;
    mfx.QPI = 28;
    mfx.QPP = 29;
    mfx.QPB = 30;
    mfxFrameInfo& fi = mfx.FrameInfo;
    fi.FourCC = MFX_FOURCC_NV12;
    fi.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    fi.Width = WIDTH;
    fi.Height = (HEIGHT + 15) & ~15;
    fi.CropW = WIDTH;
    fi.CropH = HEIGHT;
    fi.FrameRateExtN = RATE;
    fi.FrameRateExtD = 1;
    fi.AspectRatioW = fi.AspectRatioH = 1;
    fi.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    return par;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // of every thread in the process
    Bytes stream;
};

// The processor time that the process's threads have taken, in seconds.
double ProcessorSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

bool Check(HRESULT hr, const char* what)
{
    if (FAILED(hr))
        std::fprintf(stderr, "bench_encode: %s failed (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    return SUCCEEDED(hr);
}

// Appends every sample that is ready to the stream. One output sample serves every call.
HRESULT PullReady(IMFTransform* encoder, IMFSample* sample, IMFMediaBuffer* buffer, Bytes* stream)
{
    for (;;) {
        buffer->SetCurrentLength(0);
        MFT_OUTPUT_DATA_BUFFER data{};
        data.pSample = sample;
        DWORD status = 0;
        HRESULT hr = encoder->ProcessOutput(0, 1, &data, &status);
        if (data.pEvents)
            data.pEvents->Release();
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT)
            return S_OK;
        if (FAILED(hr))
            return hr;
        BYTE* bytes = nullptr;
        DWORD length = 0;
        if (FAILED(hr = buffer->Lock(&bytes, nullptr, &length)))
            return hr;
        stream->insert(stream->end(), bytes, bytes + length);
        buffer->Unlock();
    }
}

HRESULT Negotiate(IMFTransform* encoder, const Format& format)
{
    ComPtr<IMFMediaType> input;
    HRESULT hr = MFCreateMediaType(&input);
    if (FAILED(hr))
        return hr;
    input->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    input->SetGUID(MF_MT_SUBTYPE, format.subtype);
    MFSetAttributeSize(input.Get(), MF_MT_FRAME_SIZE, WIDTH, HEIGHT);
    MFSetAttributeRatio(input.Get(), MF_MT_FRAME_RATE, RATE, 1);
    MFSetAttributeRatio(input.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    input->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    input->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(WIDTH * format.bytesPerPixel));
    if (FAILED(hr = encoder->SetInputType(0, input.Get(), 0)))
        return hr;
    for (DWORD i = 0;; ++i) {
        ComPtr<IMFMediaType> output;
        if (FAILED(hr = encoder->GetOutputAvailableType(0, i, &output)))
            return hr;
        GUID subtype{};
        output->GetGUID(MF_MT_SUBTYPE, &subtype);
        if (subtype == MFVideoFormat_h265)
            return encoder->SetOutputType(0, output.Get(), 0);
    }
}

// One stream through the transform: the clock runs from the start of streaming to the transform's release,
// so the SDK session, the encoder's opening and its closing count as x265's do below.
bool EncodeWithTransform(const Format& format, const std::vector<ComPtr<IMFSample>>& samples, Run* run)
{
    ComPtr<IMFTransform> encoder;
    if (!Check(CoCreateInstance(CLSID_Encoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&encoder)),
               "creating the transform (is it registered?)") ||
        !Check(Negotiate(encoder.Get(), format), "negotiating the types"))
        return false;
    MFT_OUTPUT_STREAM_INFO info{};
    ComPtr<IMFSample> output;
    ComPtr<IMFMediaBuffer> buffer;
    if (!Check(encoder->GetOutputStreamInfo(0, &info), "GetOutputStreamInfo") ||
        !Check(MFCreateSample(&output), "MFCreateSample") ||
        !Check(MFCreateMemoryBuffer(info.cbSize ? info.cbSize : 1 << 23, &buffer), "MFCreateMemoryBuffer"))
        return false;
    output->AddBuffer(buffer.Get());
    run->stream.clear();
    run->stream.reserve(16 << 20);

    const auto started = Clock::now();
    const double cpuStarted = ProcessorSeconds();
    HRESULT hr = encoder->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
    if (SUCCEEDED(hr))
        hr = encoder->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
    for (size_t i = 0; SUCCEEDED(hr) && i < samples.size(); ++i) {
        samples[i]->SetSampleTime(static_cast<LONGLONG>(i) * FRAME_TIME);
        // The transform takes no input while output waits: pull, then offer the picture again.
        while ((hr = encoder->ProcessInput(0, samples[i].Get(), 0)) == MF_E_NOTACCEPTING) {
            if (FAILED(hr = PullReady(encoder.Get(), output.Get(), buffer.Get(), &run->stream)))
                break;
        }
        if (SUCCEEDED(hr))
            hr = PullReady(encoder.Get(), output.Get(), buffer.Get(), &run->stream);
    }
    if (SUCCEEDED(hr))
        hr = encoder->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    if (SUCCEEDED(hr))
        hr = encoder->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
    if (SUCCEEDED(hr))
        hr = PullReady(encoder.Get(), output.Get(), buffer.Get(), &run->stream);
    if (SUCCEEDED(hr))
        hr = encoder->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0);
    encoder.Reset();
    run->seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run->cpuSeconds = ProcessorSeconds() - cpuStarted;
    return Check(hr, "encoding through the transform");
}

void Append(const x265_nal* nals, uint32_t count, Bytes* stream)
{
    for (uint32_t i = 0; i < count; ++i)
        stream->insert(stream->end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
}

// The same pictures straight into x265, from the opening of the encoder to its closing.
bool EncodeWithX265(const std::vector<Picture>& pictures, Run* run)
{
    run->stream.clear();
    run->stream.reserve(16 << 20);
    const auto started = Clock::now();
    const double cpuStarted = ProcessorSeconds();
    x265_param* param = x265_param_alloc();
    if (!param || !x265plugin::MakeX265Param(DefaultVideoParam(), *param)) {
        std::fputs("bench_encode: x265 refused the parameters\n", stderr);
        x265_param_free(param);
        return false;
    }
    x265plugin::SizeThreadPool(*param);
    x265plugin::FitAddressSpace(*param);
    x265_encoder* encoder = x265_encoder_open(param);
    if (!encoder) {
        std::fputs("bench_encode: x265 did not open\n", stderr);
        x265_param_free(param);
        return false;
    }
    x265_picture picture;
    x265_picture_init(param, &picture);
    picture.bitDepth = 8;
    picture.colorSpace = X265_CSP_I420;
    picture.stride[0] = WIDTH;
    picture.stride[1] = picture.stride[2] = WIDTH / 2;
    x265_nal* nals = nullptr;
    uint32_t count = 0;
    bool ok = true;
    for (size_t i = 0; ok && i < pictures.size(); ++i) {
        picture.planes[0] = const_cast<uint8_t*>(pictures[i].y.data());
        picture.planes[1] = const_cast<uint8_t*>(pictures[i].u.data());
        picture.planes[2] = const_cast<uint8_t*>(pictures[i].v.data());
        picture.pts = static_cast<int64_t>(i);
        ok = x265_encoder_encode(encoder, &nals, &count, &picture, nullptr) >= 0;
        Append(nals, count, &run->stream);
    }
    int result = 1;
    while (ok && (result = x265_encoder_encode(encoder, &nals, &count, nullptr, nullptr)) > 0)
        Append(nals, count, &run->stream);
    x265_encoder_close(encoder);
    x265_param_free(param);
    run->seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run->cpuSeconds = ProcessorSeconds() - cpuStarted;
    if (!ok || result < 0)
        std::fputs("bench_encode: x265 failed to encode\n", stderr);
    return ok && result >= 0;
}

ComPtr<IMFSample> MakeSample(const Bytes& bytes)
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    BYTE* data = nullptr;
    if (FAILED(MFCreateSample(&sample)) ||
        FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), &buffer)) ||
        FAILED(buffer->Lock(&data, nullptr, nullptr)))
        return nullptr;
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
    sample->AddBuffer(buffer.Get());
    sample->SetSampleDuration(FRAME_TIME);
    return sample;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The medians of one format's rounds.
struct Tally {
    std::vector<double> ours, theirs, ratios, cpuRatios;
    bool identical = true;
};

int Bench(int frames, int rounds)
{
    std::vector<Picture> pictures;
    for (int t = 0; t < frames; ++t)
        pictures.push_back(MovingPicture(t));
    constexpr size_t FORMAT_COUNT = std::size(FORMATS);
    std::vector<ComPtr<IMFSample>> samples[FORMAT_COUNT];
    std::vector<Picture> fromRgb;  // what x265 is given in the place of RGB32
    for (size_t f = 0; f < FORMAT_COUNT; ++f) {
        for (const Picture& picture : pictures) {
            const Bytes packed = Pack(picture, FORMATS[f].layout);
            if (FORMATS[f].layout == Layout::RGB32)
                fromRgb.push_back(FromRgb32(packed));
            samples[f].push_back(MakeSample(packed));
            if (!samples[f].back()) {
                std::fputs("bench_encode: no memory for the samples\n", stderr);
                return 1;
            }
        }
    }

    // Every round takes every format, so that a spell of load on the machine falls on all of them alike.
    // Alternating who goes first keeps a drift of the load out of the ratio.
    Tally tallies[FORMAT_COUNT];
    for (int round = 0; round < rounds; ++round) {
        for (size_t f = 0; f < FORMAT_COUNT; ++f) {
            Run a, b;
            const bool oursFirst = (round + f) % 2 == 0;
            if (oursFirst && !EncodeWithTransform(FORMATS[f], samples[f], &a))
                return 1;
            if (!EncodeWithX265(FORMATS[f].layout == Layout::RGB32 ? fromRgb : pictures, &b))
                return 1;
            if (!oursFirst && !EncodeWithTransform(FORMATS[f], samples[f], &a))
                return 1;
            Tally& tally = tallies[f];
            tally.ours.push_back(a.seconds);
            tally.theirs.push_back(b.seconds);
            tally.ratios.push_back(a.seconds / b.seconds);
            tally.cpuRatios.push_back(b.cpuSeconds > 0 ? a.cpuSeconds / b.cpuSeconds : 0);
            tally.identical = tally.identical && a.stream == b.stream;
        }
    }

    std::puts(
        "x265 takes each picture as three planes of 4:2:0; our time includes bringing every format there");
    int status = 0;
    for (size_t f = 0; f < FORMAT_COUNT; ++f) {
        const Format& format = FORMATS[f];
        const Tally& tally = tallies[f];
        // The streams agree byte for byte where the transform needs no conversion of its own: then the two
        // encoders really had the same parameters.
        const bool lossless = format.layout == Layout::NV12 || format.layout == Layout::I420;
        std::printf(
            "%-13s frames=%d rounds=%d ours=%.3fs x265=%.3fs fps=%.1f/%.1f stream=%s cpu=%.3f ratio=%.3f\n",
            format.name, frames, rounds, Median(tally.ours), Median(tally.theirs),
            frames / Median(tally.ours), frames / Median(tally.theirs),
            tally.identical ? "identical"
            : lossless      ? "DIFFERS"
                            : "converted",
            Median(tally.cpuRatios), Median(tally.ratios));
        if (lossless && !tally.identical) {
            std::fprintf(stderr, "bench_encode: %s: the transform's stream is not x265's\n", format.name);
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Every frame is kept in all four formats and as x265's planes, about 24 MB; in its 2 GB a 32-bit
    // process holds 45 of them beside an encoder, and 55 leave no room for one.
    int frames = sizeof(void*) == 4 ? 40 : 60;
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
    }
    if (argc % 2 == 0 || frames < 1 || frames > 1000 || rounds < 1 || rounds > 100) {
        std::fputs("usage: bench_encode [--frames 1..1000] [--rounds 1..100]\n", stderr);
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
        FAILED(MFStartup(MF_VERSION, MFSTARTUP_LITE))) {
        std::fputs("bench_encode: Media Foundation did not start\n", stderr);
        return 1;
    }
    const int status = Bench(frames, rounds);
    MFShutdown();
    CoUninitialize();
    x265_cleanup();
    return status;
}
