// Failures of the runtime as the host sees them: a start of streaming that fails refuses the frame, and a
// drain that fails is answered once its last frames have been pulled.
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "h265/iencodermf/mft_encoder.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"
#include "tests/transform/input_type.h"
#include "tests/transform/parameter_sets.h"
#include "tests/transform/transform_fixture.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT32 WIDTH = 320;
constexpr UINT32 HEIGHT = 240;
constexpr LONGLONG FRAME_TIME = 400000;

class TransformFailureTest : public TransformFixture {
protected:
    void SetUp() override
    {
        script.SetKeyFramePrefix(PARAMETER_SETS);
        TransformFixture::SetUp();
        ASSERT_EQ(transform->SetInputType(0, MakeInputType(MFVideoFormat_NV12, WIDTH, HEIGHT).Get(), 0),
                  S_OK);
        ComPtr<IMFMediaType> output;
        ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &output), S_OK);
        ASSERT_EQ(transform->SetOutputType(0, output.Get(), 0), S_OK);
    }

    static ComPtr<IMFSample> Frame(int index)
    {
        ComPtr<IMFMediaBuffer> buffer;
        const DWORD size = WIDTH * HEIGHT * 3 / 2;
        MFCreateMemoryBuffer(size, &buffer);
        BYTE* p = nullptr;
        buffer->Lock(&p, nullptr, nullptr);
        std::fill(p, p + size, static_cast<BYTE>(0x80));
        buffer->Unlock();
        buffer->SetCurrentLength(size);
        ComPtr<IMFSample> sample;
        MFCreateSample(&sample);
        sample->AddBuffer(buffer.Get());
        sample->SetSampleTime(index * FRAME_TIME);
        sample->SetSampleDuration(FRAME_TIME);
        return sample;
    }
    HRESULT Pull()
    {
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> buffer;
        MFCreateSample(&sample);
        MFCreateMemoryBuffer(WIDTH * HEIGHT * 3, &buffer);
        sample->AddBuffer(buffer.Get());
        MFT_OUTPUT_DATA_BUFFER out{};
        out.pSample = sample.Get();
        DWORD status = 0;
        const HRESULT hr = transform->ProcessOutput(0, 1, &out, &status);
        if (out.pEvents) {
            out.pEvents->Release();
        }
        return hr;
    }

    ScriptedRuntime script;
};

TEST_F(TransformFailureTest, AFailedStartRefusesTheFrameAndTheNextInputStartsAgain)
{
    for (const mfxStatus refusal : {MFX_ERR_INVALID_VIDEO_PARAM, MFX_ERR_UNSUPPORTED}) {
        SCOPED_TRACE(refusal);
        const int inits = script.Count("MFXVideoENCODE_Init");
        const int encodes = script.Count("MFXVideoENCODE_EncodeFrameAsync");
        script.Fail("MFXVideoENCODE_Init", inits + 1, refusal);
        EXPECT_TRUE(FAILED(transform->ProcessInput(0, Frame(0).Get(), 0)));
        EXPECT_EQ(script.Count("MFXVideoENCODE_EncodeFrameAsync"), encodes) << "a refused frame was encoded";

        // Nothing was started, so the next frame starts streaming again and comes out encoded.
        ASSERT_EQ(transform->ProcessInput(0, Frame(1).Get(), 0), S_OK);
        EXPECT_GT(script.Count("MFXVideoENCODE_Init"), inits + 1);
        EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
        EXPECT_EQ(Pull(), S_OK);
        EXPECT_EQ(Pull(), MF_E_TRANSFORM_NEED_MORE_INPUT);
    }
}

TEST_F(TransformFailureTest, AFailedDrainIsAnsweredOnceItsLastFramesArePulled)
{
    // Two frames are held by the encoder, and the drain fails before the second comes back.
    script.SetEncoderDelay(2);
    ASSERT_EQ(transform->ProcessInput(0, Frame(0).Get(), 0), S_OK);
    ASSERT_EQ(transform->ProcessInput(0, Frame(1).Get(), 0), S_OK);
    script.FailFrom("MFXVideoENCODE_EncodeFrameAsync", script.Count("MFXVideoENCODE_EncodeFrameAsync") + 2,
                    MFX_ERR_DEVICE_FAILED);
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);

    // Whatever was delivered comes first, then the failure, once; then the transform waits for input.
    HRESULT hr = S_OK;
    int delivered = 0;
    while ((hr = Pull()) == S_OK) {
        ++delivered;
    }
    EXPECT_LE(delivered, 1);
    EXPECT_TRUE(FAILED(hr) && hr != MF_E_TRANSFORM_NEED_MORE_INPUT) << std::hex << hr;
    EXPECT_EQ(Pull(), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

TEST_F(TransformFailureTest, AStreamWithoutParameterSetsIsNeverTakenForTheHeader)
{
    // Another picture size misses the header cache, and the runtime now starts its streams with a slice.
    script.SetKeyFramePrefix({});
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(MFVideoFormat_NV12, 352, 288).Get(), 0), S_OK);
    const int inits = script.Count("MFXVideoENCODE_Init");
    ComPtr<IMFMediaType> offered;
    EXPECT_TRUE(FAILED(transform->GetOutputAvailableType(0, 0, &offered)));
    EXPECT_FALSE(offered);
    // Asked again, the transform encodes again instead of answering with the empty header it got.
    EXPECT_TRUE(FAILED(transform->GetOutputAvailableType(0, 0, &offered)));
    EXPECT_EQ(script.Count("MFXVideoENCODE_Init"), inits + 2);

    script.SetKeyFramePrefix(PARAMETER_SETS);
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &offered), S_OK);
    UINT32 size = 0;
    ASSERT_EQ(offered->GetBlobSize(MF_MT_USER_DATA, &size), S_OK);
    std::vector<mfxU8> header(size);
    ASSERT_EQ(offered->GetBlob(MF_MT_USER_DATA, header.data(), size, nullptr), S_OK);
    EXPECT_EQ(header, PARAMETER_SETS);
}

}  // namespace
