// The settings page: reads the settings through the automation interface when it is connected, lets the
// user edit them, and on Apply writes them back and stores them in the registry. It runs on the thread of the
// property frame that shows it.
#pragma once

#include <windows.h>

#include "h265/iencodermf/h265_encoder_interface.h"
#include "h265/iencodermf/pages/page_common.h"

class CH265EncoderProperties final : public CH265PropertyPage {
public:
    CH265EncoderProperties();
    ~CH265EncoderProperties() override;
    static HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv);

    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL IsFilterActive();
    void FillIntervalList();
    void UpdateDialog();
    void UpdateGopText();
    void OnCommand(int control, int notification);

    IKMMFH265Encoder* m_pEncoder = nullptr;
    int m_iQualityFactor = 28;
    int m_eIFrameIntervalUnit = 0;
    int m_iIFrameInterval = 12;
    int m_iPFrameInterval = 1;
    float m_fOutputFrameRate = -1.0f;
    BOOL m_bEnableRateControl = FALSE;
    int m_iBitRate = 2500000;
    int m_eOutputFormat = 0;
    int m_iCapability = 0;
    BOOL m_bGopLengthMode = FALSE;
    HWND m_hwndLastUnderCursor = nullptr;
    BOOL m_bInitialised = FALSE;
};
