// What the two property pages share: their creation by the class factory and the filter name that their
// help uses. On the thread of the property frame.
#pragma once

#include <windows.h>

#include <new>

// The name that IAboutProperty gives, or the transform's own; at most 259 characters.
void GetPageFilterName(IUnknown* pObject, wchar_t (&name)[260]);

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
