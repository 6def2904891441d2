// The largest picture that the input types allow, 8192 x 4096 NV12, encodes. In a 32-bit process whose
// address space cannot hold the encoder's pictures, a call fails instead of the process, and the transform
// goes on with a smaller picture.
#include <mferror.h>

#include "tests/system/reliability.h"

namespace {

const InputFormat LARGEST{"NV12_8192x4096", Layout::NV12, 8192, 4096};
constexpr int FRAMES = 2;

// Negotiates the largest picture and encodes frames of it; the first failure ends the run and is returned.
HRESULT EncodeLargest(IMFTransform* transform, ComPtr<IMFMediaType>* output,
                      std::vector<EncodedSample>* samples)
{
    HRESULT hr = transform->SetInputType(0, MakeInputType(LARGEST).Get(), 0);
    if (SUCCEEDED(hr)) {
        hr = transform->GetOutputAvailableType(0, 0, output->ReleaseAndGetAddressOf());
    }
    if (SUCCEEDED(hr)) {
        hr = transform->SetOutputType(0, output->Get(), 0);
    }
    for (int i = 0; i < FRAMES && SUCCEEDED(hr); ++i) {
        hr = PushPicture(transform, LARGEST, i, samples);
    }
    if (SUCCEEDED(hr)) {
        hr = transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    }
    // A failure in the drain shows in the pulls after it.
    EncodedSample e;
    OutputPuller puller;
    while (SUCCEEDED(hr) && (hr = puller.Pull(transform, &e)) == S_OK) {
        samples->push_back(std::move(e));
    }
    return hr == MF_E_TRANSFORM_NEED_MORE_INPUT ? S_OK : hr;
}

class LargePictureTest : public DefaultEncoderTest {};

TEST_F(LargePictureTest, LargestNv12PictureEncodes)
{
    ComPtr<IMFMediaType> output;
    std::vector<EncodedSample> samples;
    ASSERT_EQ(EncodeLargest(transform.Get(), &output, &samples), S_OK);
    ASSERT_EQ(samples.size(), static_cast<size_t>(FRAMES));
    EXPECT_TRUE(
        DecodesToMovingPictures(ToAnnexB(output.Get(), samples), LARGEST.width, LARGEST.height, FRAMES));
}

#if !defined(_WIN64)
// The whole address space but a little is taken while it lasts: the picture no longer fits.
class AddressSpaceSqueeze {
public:
    explicit AddressSpaceSqueeze(size_t leave)
    {
        constexpr size_t CHUNK = 16 << 20;
        while (void* p = VirtualAlloc(nullptr, CHUNK, MEM_RESERVE, PAGE_NOACCESS)) {
            m_Taken.push_back(p);
        }
        for (size_t freed = 0; freed < leave && !m_Taken.empty(); freed += CHUNK) {
            VirtualFree(m_Taken.back(), 0, MEM_RELEASE);
            m_Taken.pop_back();
        }
    }
    ~AddressSpaceSqueeze()
    {
        for (void* p : m_Taken) {
            VirtualFree(p, 0, MEM_RELEASE);
        }
    }
    size_t Taken() const { return m_Taken.size() * (16 << 20); }

private:
    std::vector<void*> m_Taken;
};

TEST_F(LargePictureTest, PictureBeyondTheAddressSpaceGivesAnErrorAndTheTransformStaysSound)
{
    HRESULT hr = S_OK;
    std::vector<EncodedSample> samples;
    {
        const AddressSpaceSqueeze squeeze(160 << 20);
        std::printf("32-bit: %zu MiB of address space taken\n", squeeze.Taken() >> 20);
        ComPtr<IMFMediaType> output;
        hr = EncodeLargest(transform.Get(), &output, &samples);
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
