// One transform made from the sources, with its settings face and the default settings, whatever the
// registry holds. The SDK behind it is whichever the test links: the dispatcher or the scripted runtime.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "h265/iencodermf/mft_encoder.h"

class TransformFixture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET);
    }
    void SetUp() override
    {
        ASSERT_EQ(CMFH265EncVideo::CreateInstance(nullptr, IID_IMFTransform,
                                                  reinterpret_cast<void**>(transform.GetAddressOf())),
                  S_OK);
        ASSERT_EQ(transform->QueryInterface(__uuidof(IKMMFH265Encoder),
                                            reinterpret_cast<void**>(settings.GetAddressOf())),
                  S_OK);
        settings->ResetToDefaults(H265_APILEVEL_1);
    }
    void TearDown() override
    {
        settings.Reset();
        transform.Reset();
    }

    Microsoft::WRL::ComPtr<IMFTransform> transform;
    Microsoft::WRL::ComPtr<IKMMFH265Encoder> settings;
};
