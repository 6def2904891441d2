// What the encoder core's tests share: parameter records, input frames with counted samples, a notifier
// that collects what the delivery thread hands over, and waits with a time limit.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/base_encoder.h"
#include "engine/core/frame_allocator.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"

namespace core_test {

inline mfxFrameInfo FrameInfo(mfxU32 fourcc, mfxU16 width, mfxU16 height)
{
    mfxFrameInfo info{};
    info.FourCC = fourcc;
    info.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    info.Width = info.CropW = width;
    info.Height = info.CropH = height;
    info.FrameRateExtN = 30;
    info.FrameRateExtD = 1;
    info.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    return info;
}

inline mfxVideoParam EncoderParams(mfxU16 width = 64, mfxU16 height = 64)
{
    mfxVideoParam par{};
    par.mfx.CodecId = MFX_CODEC_HEVC;
    par.mfx.GopPicSize = 30;
    par.mfx.GopRefDist = 1;
    par.mfx.RateControlMethod = MFX_RATECONTROL_CQP;
    par.mfx.QPI = par.mfx.QPP = par.mfx.QPB = 30;
    par.AsyncDepth = 2;
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    par.mfx.FrameInfo = FrameInfo(MFX_FOURCC_NV12, width, height);
    return par;
}

// Pre-processing parameters from the input's description to the encoder's.
inline mfxVideoParam VppParams(const mfxFrameInfo& in, const mfxFrameInfo& out)
{
    mfxVideoParam par{};
    par.vpp.In = in;
    par.vpp.Out = out;
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    return par;
}

// A frame allocator on Direct3D surfaces, as an upstream filter of the same family would hand it out; only
// its device manager is used.
class FakeD3DAllocator : public D3DFrameAllocator {
public:
    mfxStatus Init(mfxAllocatorParams*) override { return MFX_ERR_NONE; }
    mfxStatus Close() override { return MFX_ERR_NONE; }
    mfxStatus AllocFrames(mfxFrameAllocRequest*, mfxFrameAllocResponse*) override
    {
        return MFX_ERR_UNSUPPORTED;
    }
    mfxStatus LockFrame(mfxMemId, mfxFrameData*) override { return MFX_ERR_UNSUPPORTED; }
    mfxStatus UnlockFrame(mfxMemId, mfxFrameData*) override { return MFX_ERR_UNSUPPORTED; }
    mfxStatus GetFrameHandle(mfxMemId, mfxHDL*) override { return MFX_ERR_UNSUPPORTED; }
    mfxStatus FreeFrames(mfxFrameAllocResponse*) override { return MFX_ERR_NONE; }
    IDirect3DDeviceManager9* GetDeviceManager() override
    {
        return reinterpret_cast<IDirect3DDeviceManager9*>(&manager);
    }
    int manager = 0;  // stands for the device manager: only its address is handed on
};

// An engine's sample: it owns the pixels and counts its references.
class Sample : public IUnknown {
public:
    explicit Sample(size_t bytes) : pixels(bytes, 0x80) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ++addRefs;
        return ++references;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++releases;
        return --references;
    }
    std::vector<mfxU8> pixels;
    std::atomic<int> references{1};
    std::atomic<int> addRefs{0};
    std::atomic<int> releases{0};
};

// One input: the sample and the surface record that wraps its pixels (allocated with new, as the engines do).
struct Input {
    Input(const mfxFrameInfo& info, mfxI64 time)
        : sample(std::make_unique<Sample>(static_cast<size_t>(info.Width) * (info.Height + 1) * 4))
    {
        surface = new mfxFrameSurface1{};
        surface->Info = info;
        mfxU8* p = sample->pixels.data();
        mfxFrameData& data = surface->Data;
        switch (info.FourCC) {
        case MFX_FOURCC_NV12:
            data.Y = p;
            data.UV = p + info.Width * info.Height;
            data.Pitch = info.Width;
            break;
        case MFX_FOURCC_YUY2:
            data.Y = p;
            data.U = p + 1;
            data.V = p + 3;
            data.Pitch = static_cast<mfxU16>(2 * info.Width);
            break;
        case MFX_FOURCC_RGB4:
            data.R = p;
            data.G = p + 4;
            data.B = p + 8;
            data.Pitch = static_cast<mfxU16>(4 * info.CropW);
            break;
        }
        data.TimeStamp = static_cast<mfxU64>(time);
    }
    // The record goes to the core when it keeps the input; otherwise the engine frees it.
    void Settle(const CBaseEncoder& core)
    {
        if (!core.m_bInputHeld) {
            delete surface;
        }
        surface = nullptr;
    }
    std::unique_ptr<Sample> sample;
    mfxFrameSurface1* surface;
};

class Collector : public INotifier {
public:
    int NotifyBitstream(mfxBitstream* bs) override
    {
        std::lock_guard guard(lock);
        auto frame = ReadFakeFrame({bs->Data + bs->DataOffset, bs->DataLength});
        if (frame) {
            frames.push_back(*frame);
        }
        return answer;
    }
    std::vector<FakeFrame> Frames()
    {
        std::lock_guard guard(lock);
        return frames;
    }
    std::mutex lock;
    std::vector<FakeFrame> frames;
    std::atomic<int> answer{0};
};

// Polls for at most five seconds.
inline bool Eventually(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

// Submits count frames of info and drains the encoder; the drain must end within seconds. Returns the status
// of the last submission that failed, else that of the drain.
mfxStatus EncodeAndDrain(CBaseEncoder& core, const mfxFrameInfo& info, int count, mfxI64 firstTime = 0);

}  // namespace core_test
