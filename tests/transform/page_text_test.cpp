// The settings page's texts, its frame-rate list and its reading of the bit-rate edit.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "h265/iencodermf/pages/settings_text.h"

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
    // In frames the group's count cuts an anchor's B pictures short, never the P before them.
    EXPECT_EQ(FramesLayoutText(1, 6, 1).substr(15, 24), L"I P B P B P I P B P B P ");
    EXPECT_EQ(FramesLayoutText(1, 5, 2).substr(15, 20), L"I P B B P I P B B P ");
    EXPECT_EQ(FramesLayoutText(0, 1, 2).substr(15, 6), L"I I I ");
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

TEST(SettingsPageText, BitRateEditTakesKilobitsWithinTheRange)
{
    const struct {
        const wchar_t* text;
        int bits;
    } cases[] = {
        {L"0", 0},
        {L"400", 400000},
        {L"2500", 2500000},
        {L"800000", 800000000},
        {L"800001", 0},
        {L"-3", 0},
        {L"", 0},
        {L"12kbit", 12000},
        {L"999999999999999999999999999999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BitRateOfText(c.text), c.bits) << std::wstring(c.text).size();
    }
}

TEST(SettingsPageText, KeepOnlyDigitsKeepsALeadingMinus)
{
    const struct {
        const wchar_t* text;
        const wchar_t* kept;
        BOOL removed;
    } cases[] = {
        {L"12345", L"12345", FALSE}, {L"-12", L"-12", FALSE}, {L"1-2", L"12", TRUE},
        {L"a1 b2.5", L"125", TRUE},  {L"--7", L"-7", TRUE},   {L"", L"", FALSE},
    };
    for (const auto& c : cases) {
        wchar_t text[16] = {};
        wcscpy(text, c.text);
        EXPECT_EQ(KeepOnlyDigits(text), c.removed);
        EXPECT_EQ(std::wstring(text), c.kept);
    }
}

}  // namespace
