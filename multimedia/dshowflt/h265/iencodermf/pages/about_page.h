// The About page: a picture and a text that ends with the encoder's version. It changes nothing. It runs on
// the thread of the property frame that shows it.
#pragma once

#include <windows.h>

#include "common/baseclasses/proppage.h"
#include "platform/mf/module_counter.h"

class CH265EncoderPropertiesAbout final : public MediaFoundationSamples::BaseObject,
                                          public CBasePropertyPage {
public:
    CH265EncoderPropertiesAbout();
    static HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv);

    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
    STDMETHODIMP Help(LPCWSTR) override;

private:
    wchar_t m_szFilterName[260] = {};
};
