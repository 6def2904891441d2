// Writing the settings to the registry answers what the registry answered.
#include <windows.h>

#include <gtest/gtest.h>

#include "h265/iencodermf/mft_encoder.h"

namespace {

// While it lives, this process sees HKEY_CURRENT_USER as an empty volatile key, below which no lasting
// key can be created.
class VolatileUserHive {
public:
    VolatileUserHive()
    {
        RegDeleteKeyW(HKEY_CURRENT_USER, NAME);
        if (RegCreateKeyExW(HKEY_CURRENT_USER, NAME, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &m_hKey, nullptr) != ERROR_SUCCESS) {
            m_hKey = nullptr;
            return;
        }
        m_bOverridden = RegOverridePredefKey(HKEY_CURRENT_USER, m_hKey) == ERROR_SUCCESS;
    }
    ~VolatileUserHive()
    {
        if (m_bOverridden) {
            RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        }
        if (m_hKey) {
            RegCloseKey(m_hKey);
            RegDeleteKeyW(HKEY_CURRENT_USER, NAME);
        }
    }
    bool Ready() const { return m_bOverridden; }

private:
    static constexpr const wchar_t* NAME = L"Software\\KEncH265 volatile test hive";
    HKEY m_hKey = nullptr;
    bool m_bOverridden = false;
};

TEST(SettingsRegistry, AKeyThatCannotBeCreatedFailsTheWrite)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IKMMFH265Encoder* settings = nullptr;
    ASSERT_EQ(CMFH265EncVideo::CreateInstance(nullptr, __uuidof(IKMMFH265Encoder),
                                              reinterpret_cast<void**>(&settings)),
              S_OK);
    {
        VolatileUserHive hive;
        ASSERT_TRUE(hive.Ready());
        // The hive itself refuses a lasting key, so the settings' key cannot be made.
        HKEY probe = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe,
                                  nullptr),
                  ERROR_CHILD_MUST_BE_VOLATILE);
        EXPECT_EQ(settings->WriteToRegistry(), HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
    }
    // With the user's hive back the same write succeeds.
    EXPECT_EQ(settings->WriteToRegistry(), S_OK);
    settings->Release();
}

}  // namespace
