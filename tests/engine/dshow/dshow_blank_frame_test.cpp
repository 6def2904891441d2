// The black frame's failures over the scripted SDK: whatever step fails, the run reports it and leaves no
// core running.
#include <gtest/gtest.h>

#include "common/media/guids.h"
#include "engine/dshow/enc_video_filter.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"

namespace {

// Counts the bitstreams and answers each with a fixed result.
class AnsweringNotifier : public INotifier {
public:
    explicit AnsweringNotifier(int answer) : m_Answer(answer) {}
    int NotifyBitstream(mfxBitstream* bs) override
    {
        ++count;
        bs->DataLength = 0;
        return m_Answer;
    }
    std::atomic<int> count{0};

private:
    int m_Answer;
};

class DshowBlankFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        HRESULT hr = S_OK;
        filter = new CMediaSDKEncVideoFilter(L"Dummy H265 Encoder", nullptr, &hr);
        filter->AddRef();
        ASSERT_EQ(hr, S_OK);
        ASSERT_TRUE(filter->GetPin(0) && filter->GetPin(1));
    }
    void TearDown() override
    {
        filter->Release();
        CoUninitialize();
    }
    HRESULT Run(INotifier* notifier)
    {
        const H265EncoderSettings settings = DefaultSettings();
        return filter->EncodeBlankFrame(&settings, 0, Ref(InputType(KSUBTYPE_NV12, {64, 64})), notifier);
    }
    bool CoreStopped() const
    {
        return filter->GetEncoder()->m_hDeliveryThread == nullptr && !filter->GetEncoder()->m_bInitialized;
    }

    ScriptedRuntime script;
    CMediaSDKEncVideoFilter* filter = nullptr;
};

}  // namespace

TEST_F(DshowBlankFrameTest, TheDrainsFailureIsTheRuns)
{
    script.SetEncoderDelay(1);  // the frame comes out only in the drain
    AnsweringNotifier notifier(0);
    ASSERT_EQ(Run(&notifier), S_OK);
    EXPECT_EQ(notifier.count, 1);
    EXPECT_TRUE(CoreStopped());

    // The drain's call fails: no parameter sets came, and the run says so.
    script.Fail("MFXVideoENCODE_EncodeFrameAsync", script.Count("MFXVideoENCODE_EncodeFrameAsync") + 2,
                MFX_ERR_DEVICE_FAILED);
    AnsweringNotifier again(0);
    EXPECT_EQ(Run(&again), E_FAIL);
    EXPECT_EQ(again.count, 0);
    EXPECT_TRUE(CoreStopped());
}

TEST_F(DshowBlankFrameTest, EveryFailureStopsTheCore)
{
    // The frame itself is refused.
    script.Fail("MFXVideoENCODE_EncodeFrameAsync", 1, MFX_ERR_DEVICE_FAILED);
    AnsweringNotifier notifier(0);
    EXPECT_EQ(Run(&notifier), E_FAIL);
    EXPECT_TRUE(CoreStopped());

    // The notifier cannot keep the headers (as the extraction answers when out of memory).
    AnsweringNotifier full(MFX_ERR_MEMORY_ALLOC);
    EXPECT_TRUE(FAILED(Run(&full)));
    EXPECT_EQ(full.count, 1);
    EXPECT_TRUE(CoreStopped());

    // The encoder cannot start.
    script.Fail("MFXVideoENCODE_Init", script.Count("MFXVideoENCODE_Init") + 1, MFX_ERR_INVALID_VIDEO_PARAM);
    AnsweringNotifier unused(0);
    EXPECT_EQ(Run(&unused), E_FAIL);
    EXPECT_TRUE(CoreStopped());

    // And a run after all that works.
    AnsweringNotifier fine(0);
    EXPECT_EQ(Run(&fine), S_OK);
    EXPECT_EQ(fine.count, 1);
}
