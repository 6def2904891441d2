// What the platform tests share: a software session that closes itself, and surfaces over plain buffers.
#pragma once

#include <mfxvideo.h>

#include <gtest/gtest.h>

#include <vector>

class SdkSession {
public:
    SdkSession()
    {
        mfxVersion version = {{1, 1}};
        EXPECT_EQ(MFXInit(MFX_IMPL_SOFTWARE, &version, &m_Session), MFX_ERR_NONE);
    }
    ~SdkSession()
    {
        if (m_Session) {
            EXPECT_EQ(MFXClose(m_Session), MFX_ERR_NONE);
        }
    }
    SdkSession(const SdkSession&) = delete;
    SdkSession& operator=(const SdkSession&) = delete;

    operator mfxSession() const { return m_Session; }

private:
    mfxSession m_Session = nullptr;
};
