/*
 * Writes and reads back a DWORD under a test key, then checks the error codes: -1 for a name or
 * key that does not exist, -2 for a null argument.
 */
#include "engine/params/statistics_registry.h"

#include <windows.h>

#include <gtest/gtest.h>

TEST(StatisticsRegistry, DwordValuesAndTheStatisticsThatGoNowhere)
{
    const wchar_t* key = L"Software\\KEncH265 engine test";
    uint32_t value = 0;
    EXPECT_EQ(WriteRegistryDword(L"Answer", 42, key), 0);
    EXPECT_EQ(ReadRegistryDword(L"Answer", &value, key), 0);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(ReadRegistryDword(L"Missing", &value, key), -1);
    EXPECT_EQ(ReadRegistryDword(L"Answer", &value, L"Software\\KEncH265 no such key"), -1);
    EXPECT_EQ(WriteRegistryDword(nullptr, 1, key), -2);
    EXPECT_EQ(ReadRegistryDword(L"Answer", nullptr, key), -2);
    // Removes the test key, so the value does not outlive the run.
    RegDeleteKeyW(HKEY_CURRENT_USER, key);

    const uint8_t small = 1;
    EXPECT_EQ(WriteStatisticValue(L"FramesEncoded", &small), -2);
    EXPECT_EQ(GetStatisticsRegistryKey(), nullptr);
}
