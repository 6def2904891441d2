/*
 * Finds a class by walking the table from its first row and wraps the matching row's create
 * function in a new factory. The factory counts its own references and deletes itself with the
 * last one; server locks go to the module counter and leave that count alone.
 */
#include "platform/mf/class_factory.h"

#include "platform/mf/module_counter.h"

#include <cassert>
#include <new>

namespace MediaFoundationSamples {

HRESULT ClassFactory::GetClassObject(std::span<const ClassFactoryData> table, REFCLSID clsid, REFIID riid,
                                     void** ppv)
{
    for (const ClassFactoryData& row : table) {
        if (*row.pclsid != clsid)
            continue;
        ClassFactory* factory = new (std::nothrow) ClassFactory(row.pfnCreate);
        if (!factory)
            return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        // Gives up the constructor's reference. After a successful query the caller holds the only
        // one; after a failed query the count falls to 0 and the factory is deleted here.
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDMETHODIMP ClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef()
{
    return InterlockedIncrement(&m_refCount);
}

STDMETHODIMP_(ULONG) ClassFactory::Release()
{
    const LONG count = InterlockedDecrement(&m_refCount);
    assert(count >= 0 && "m_refCount >= 0");
    if (count == 0)
        delete this;
    // count is a local copy, so it can still be read after the object is gone.
    return count;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (pUnkOuter && riid != IID_IUnknown)
        return E_NOINTERFACE;
    return m_pfnCreate(pUnkOuter, riid, ppv);
}

STDMETHODIMP ClassFactory::LockServer(BOOL fLock)
{
    if (fLock)
        LockModule();
    else
        UnlockModule();
    return S_OK;
}

}  // namespace MediaFoundationSamples
