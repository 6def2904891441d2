// A 32-bit host that has little of its address space left: a 1080p stream at 20 Mbit/s either encodes in
// full or fails a call, and the host's process lives on to encode a small picture.
#include <mferror.h>

#include "tests/support/address_space_squeeze.h"
#include "tests/system/reliability.h"

namespace {

#if !defined(_WIN64)
const InputFormat FULL_HD{"NV12_1920x1080", Layout::NV12, 1920, 1080};
constexpr int FRAMES = 16;

class AddressSpaceTest : public DefaultEncoderTest, public testing::WithParamInterface<size_t> {};

TEST_P(AddressSpaceTest, FullHdStreamFailsACallOrEncodesInFull)
{
    const size_t leftMiB = GetParam();
    ASSERT_EQ(PutProperty(transform.Get(), L"EnableRateControl", Bool(true)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"BitRate", Long(20000000)), S_OK);
    HRESULT hr = S_OK;
    ComPtr<IMFMediaType> output;
    std::vector<EncodedSample> samples;
    {
        const AddressSpaceSqueeze squeeze(leftMiB << 20);
        hr = EncodeUntilFailure(transform.Get(), FULL_HD, FRAMES, &output, &samples);
    }
    std::printf("%zu MiB left: %zu samples, then 0x%08lX\n", leftMiB, samples.size(),
                static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) {
        ASSERT_EQ(samples.size(), static_cast<size_t>(FRAMES));
        EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), samples), FULL_HD.width, FULL_HD.height,
                                            FRAMES, 20));
    }

    // With the space back, the same process encodes a small picture in a new transform.
    ComPtr<IMFTransform> next;
    ASSERT_EQ(CreateEncoder(&next), S_OK);
    const InputFormat small{"NV12_320x240", Layout::NV12, 320, 240};
    ComPtr<IMFMediaType> smallOutput = Negotiate(next.Get(), small, 0);
    ASSERT_TRUE(smallOutput);
    const std::vector<EncodedSample> after = EncodeMovingPictures(next.Get(), small, 3);
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(smallOutput.Get(), after), small.width, small.height, 3));
}

INSTANTIATE_TEST_SUITE_P(LeftMiB, AddressSpaceTest, testing::Values(150, 250, 400, 1024));
#endif

}  // namespace
