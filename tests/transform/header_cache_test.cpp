// The stream-header cache as the transform uses it, counted by the black frames that reach the runtime: one
// for each settings block and picture, none for what only frames or types the same stream differently.
#include <windows.h>
#include <mfapi.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "h265/iencodermf/mft_encoder.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"
#include "tests/transform/input_type.h"
#include "tests/transform/parameter_sets.h"
#include "tests/transform/transform_fixture.h"

using Microsoft::WRL::ComPtr;

namespace {

class HeaderCacheTest : public TransformFixture {
protected:
    void SetUp() override
    {
        script.SetKeyFramePrefix(PARAMETER_SETS);
        TransformFixture::SetUp();
    }
    // Frames that reached an encoder: before any input, only the header extraction's black ones.
    int BlackFrames() const
    {
        int frames = 0;
        for (const ScriptedCall& call : script.Calls("MFXVideoENCODE_EncodeFrameAsync")) {
            frames += call.in != nullptr;
        }
        return frames;
    }
    // The Annex B kind: the scripted parameter sets are too short to make a configuration record of.
    void Offer()
    {
        ComPtr<IMFMediaType> offered;
        ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &offered), S_OK);
    }

    ScriptedRuntime script;
};

TEST_F(HeaderCacheTest, KeysOnSettingsAndPictureOnly)
{
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(MFVideoFormat_NV12, 320, 240).Get(), 0), S_OK);
    // Offers again and again with one block and one picture: one black frame.
    Offer();
    Offer();
    EXPECT_EQ(BlackFrames(), 1);
    ASSERT_EQ(settings->put_QualityFactor(20), S_OK);
    Offer();
    EXPECT_EQ(BlackFrames(), 2);
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(MFVideoFormat_YUY2, 320, 240).Get(), 0), S_OK);
    Offer();
    EXPECT_EQ(BlackFrames(), 2);
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(MFVideoFormat_YUY2, 352, 288).Get(), 0), S_OK);
    Offer();
    EXPECT_EQ(BlackFrames(), 3);
}

TEST_F(HeaderCacheTest, StreamStartKeepsTheOfferedTypesHeader)
{
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(MFVideoFormat_NV12, 320, 240).Get(), 0), S_OK);
    ComPtr<IMFMediaType> offered;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &offered), S_OK);
    ASSERT_EQ(transform->SetOutputType(0, offered.Get(), 0), S_OK);
    EXPECT_EQ(BlackFrames(), 1);
    // Taking the type wrote its format and its rate, the input's, into the settings: the same stream.
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
    EXPECT_EQ(BlackFrames(), 1);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0), S_OK);
    // Another rate is another stream, with its own timing in the parameter sets.
    ASSERT_EQ(settings->put_FrameRate(50), S_OK);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
    EXPECT_EQ(BlackFrames(), 2);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0), S_OK);
}

}  // namespace
