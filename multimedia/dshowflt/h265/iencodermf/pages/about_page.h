// The About page: a picture and a text that ends with the encoder's version. It changes nothing. It runs on
// the thread of the property frame that shows it.
#pragma once

#include <windows.h>

#include "h265/iencodermf/pages/page_common.h"

class CH265EncoderPropertiesAbout final : public CH265PropertyPage {
public:
    CH265EncoderPropertiesAbout();
    static HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv);

    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
};
