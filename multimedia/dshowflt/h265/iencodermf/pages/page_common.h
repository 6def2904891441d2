// What the two property pages share: the filter name that their help uses, the help fields of their page
// information, their Help button and their creation by the class factory. On the thread of the property
// frame.
#pragma once

#include <windows.h>

#include <new>

#include "common/baseclasses/proppage.h"
#include "platform/mf/module_counter.h"

class CH265PropertyPage : public MediaFoundationSamples::BaseObject, public CBasePropertyPage {
public:
    // The base's answer, then the help fields for the filter name.
    STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
    // Opens the filter's help; S_OK.
    STDMETHODIMP Help(LPCWSTR) override;

protected:
    CH265PropertyPage(const wchar_t* name, int dialogId, int titleId);

    // The name that the object's IAboutProperty gives, at most 259 characters; without one the
    // transform's own name.
    void TakeFilterName(IUnknown* pObject);

    wchar_t m_szFilterName[260] = {};
};

// The class factory's create function of a page that takes no owner.
template <class Page>
HRESULT CreatePageInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (pUnkOuter) {
        return CLASS_E_NOAGGREGATION;
    }
    auto* page = new (std::nothrow) Page();
    if (!page) {
        return E_OUTOFMEMORY;
    }
    page->NonDelegatingAddRef();
    const HRESULT hr = page->NonDelegatingQueryInterface(riid, ppv);
    page->NonDelegatingRelease();
    return hr;
}
