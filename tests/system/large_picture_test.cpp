// The largest picture that the input types allow, 8192 x 4096 NV12, encodes in a 64-bit process. A stream of
// it needs more than a 32-bit address space holds, and a process whose address space cannot hold the
// encoder's pictures gets a failed call instead of a crash; the transform goes on with a smaller picture.
#include <mferror.h>

#include "tests/support/address_space_squeeze.h"
#include "tests/system/reliability.h"

namespace {

const InputFormat LARGEST{"NV12_8192x4096", Layout::NV12, 8192, 4096};
constexpr int FRAMES = 2;

class LargePictureTest : public DefaultEncoderTest {};

#if defined(_WIN64)
TEST_F(LargePictureTest, LargestNv12PictureEncodes)
{
    ComPtr<IMFMediaType> output;
    std::vector<EncodedSample> samples;
    ASSERT_EQ(EncodeUntilFailure(transform.Get(), LARGEST, FRAMES, &output, &samples), S_OK);
    ASSERT_EQ(samples.size(), static_cast<size_t>(FRAMES));
    EXPECT_TRUE(
        DecodesToMovingPictures(ToAnnexB(output.Get(), samples), LARGEST.width, LARGEST.height, FRAMES));
}
#else
// The encoder refuses to start: its look-ahead, references and frame threads would outgrow the space.
TEST_F(LargePictureTest, LargestNv12PictureIsRefusedAtTheStart)
{
    ComPtr<IMFMediaType> output;
    std::vector<EncodedSample> samples;
    EXPECT_EQ(EncodeUntilFailure(transform.Get(), LARGEST, FRAMES, &output, &samples), E_OUTOFMEMORY);
    EXPECT_TRUE(samples.empty());
}

TEST_F(LargePictureTest, PictureBeyondTheAddressSpaceGivesAnErrorAndTheTransformStaysSound)
{
    HRESULT hr = S_OK;
    std::vector<EncodedSample> samples;
    {
        const AddressSpaceSqueeze squeeze(160 << 20);
        std::printf("32-bit: %zu MiB of address space taken\n", squeeze.Taken() >> 20);
        ComPtr<IMFMediaType> output;
        hr = EncodeUntilFailure(transform.Get(), LARGEST, FRAMES, &output, &samples);
    }
    std::printf("32-bit: %zu samples, then 0x%08lX\n", samples.size(), static_cast<unsigned long>(hr));
    EXPECT_TRUE(FAILED(hr)) << "the picture was encoded in a squeezed address space";
    // With the space back, a small picture encodes in the same transform.
    EncodedSample e;
    OutputPuller puller;
    for (int i = 0; i < 100 && puller.Pull(transform.Get(), &e) != MF_E_TRANSFORM_NEED_MORE_INPUT; ++i) {
    }
    const InputFormat small{"NV12_640x480", Layout::NV12, 640, 480};
    ComPtr<IMFMediaType> smallOutput = Negotiate(transform.Get(), small, 0);
    ASSERT_TRUE(smallOutput);
    const std::vector<EncodedSample> after = EncodeMovingPictures(transform.Get(), small, 3);
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(smallOutput.Get(), after), small.width, small.height, 3));
}
#endif

}  // namespace
