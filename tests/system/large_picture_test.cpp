// The largest picture that the input types allow, 8192 x 4096 NV12: a 64-bit host encodes it, and in a
// 32-bit one, whose address space cannot hold the encoder's pictures, a call fails instead of the process.
#include <mferror.h>

#include "tests/system/reliability.h"

namespace {

const InputFormat LARGEST{"NV12_8192x4096", Layout::NV12, 8192, 4096};
constexpr int FRAMES = 2;

class LargePictureTest : public EncoderTest {};

TEST_F(LargePictureTest, LargestNv12PictureEncodesOrFailsCleanly)
{
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CreateEncoder(&transform), S_OK);
    ASSERT_EQ(CallMethod(transform.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(LARGEST).Get(), 0), S_OK);

    // Each step may meet the end of a 32-bit address space; the first failure ends the run.
    std::vector<EncodedSample> samples;
    ComPtr<IMFMediaType> output;
    HRESULT hr = transform->GetOutputAvailableType(0, 0, &output);
    if (SUCCEEDED(hr)) {
        hr = transform->SetOutputType(0, output.Get(), 0);
    }
    for (int i = 0; i < FRAMES && SUCCEEDED(hr); ++i) {
        hr = PushPicture(transform.Get(), LARGEST, i, &samples);
    }
    if (SUCCEEDED(hr)) {
        hr = transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    }
    // A failure in the drain shows in the pulls after it.
    EncodedSample e;
    OutputPuller puller;
    while (SUCCEEDED(hr) && (hr = puller.Pull(transform.Get(), &e)) == S_OK) {
        samples.push_back(std::move(e));
    }
    if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
        hr = S_OK;
    }
    if (sizeof(void*) == 8) {
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(samples.size(), static_cast<size_t>(FRAMES));
        EXPECT_TRUE(
            DecodesToMovingPictures(ToAnnexB(output.Get(), samples), LARGEST.width, LARGEST.height, FRAMES));
    } else {
        std::printf("32-bit: %zu samples, then 0x%08lX\n", samples.size(), static_cast<unsigned long>(hr));
        EXPECT_TRUE(FAILED(hr)) << "a 32-bit process encoded an 8192 x 4096 picture";
        // The transform is still sound: a small picture encodes after the large one failed.
        for (int i = 0; i < 100 && puller.Pull(transform.Get(), &e) != MF_E_TRANSFORM_NEED_MORE_INPUT; ++i) {
        }
        const InputFormat small{"NV12_640x480", Layout::NV12, 640, 480};
        ComPtr<IMFMediaType> smallOutput = Negotiate(transform.Get(), small, 0);
        ASSERT_TRUE(smallOutput);
        const std::vector<EncodedSample> after = EncodeMovingPictures(transform.Get(), small, 3);
        EXPECT_TRUE(
            DecodesToMovingPictures(ToAnnexB(smallOutput.Get(), after), small.width, small.height, 3));
    }
}

}  // namespace
