// The settings page's texts and its frame-rate list.
#include <gtest/gtest.h>

#include "h265/iencodermf/pages/settings_page.h"

namespace {

TEST(SettingsPageText, GopTextCountsPicturesByUnit)
{
    EXPECT_EQ(GopText(0, 12, 1), L"GOP length: 23");
    EXPECT_EQ(GopText(0, 12, 0), L"GOP length: 12");
    EXPECT_EQ(GopText(1, 12, 3), L"Group Of Picture length: 12");
    EXPECT_EQ(GopText(0, 0, 2), L"One I frame only for whole video");
    EXPECT_EQ(GopText(1, 0, 2), L"One I frame only for whole video");
}

TEST(SettingsPageText, FramesLayoutListsTheFirstFortyPictures)
{
    const std::wstring layout = FramesLayoutText(0, 3, 1);
    EXPECT_EQ(layout.rfind(L"Frames Layout:\nI P B P B I P B P B I ", 0), 0u)
        << std::string(layout.begin(), layout.end());
    EXPECT_EQ(layout.size(), std::wstring(L"Frames Layout:\n").size() + 80);
    EXPECT_EQ(FramesLayoutText(1, 4, 0).substr(15, 16), L"I P P P I P P P ");
    const std::wstring endless = FramesLayoutText(0, 0, 0);
    EXPECT_EQ(endless.substr(15, 6), L"I P P ");
    EXPECT_EQ(std::count(endless.begin(), endless.end(), L'I'), 1);
}

TEST(SettingsPageText, FrameRateListPicksTheLargestRateNotAbove)
{
    EXPECT_EQ(FrameRateIndex(-1.0f), 0);
    EXPECT_EQ(FrameRateIndex(2.0f), 0);
    EXPECT_EQ(FrameRateOfIndex(FrameRateIndex(26.0f)), 25.0f);
    EXPECT_EQ(FrameRateOfIndex(FrameRateIndex(30000.0f / 1001)), 30000.0f / 1001);
    EXPECT_EQ(FrameRateOfIndex(FrameRateIndex(500.0f)), 60.0f);
    EXPECT_EQ(FrameRateOfIndex(0), -1.0f);
}

}  // namespace
