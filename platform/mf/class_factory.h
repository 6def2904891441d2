// The class factory that the library hands out for each class it serves, and the lookup of a class in the
// library's class table. Any thread may call them.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <span>

namespace MediaFoundationSamples {

// Makes one object: ppv NULL gives E_POINTER, an outer object CLASS_E_NOAGGREGATION.
using CreateInstanceFn = HRESULT (*)(IUnknown* pUnkOuter, REFIID riid, void** ppv);

// One class that the library serves.
struct ClassFactoryData {
    const CLSID* pclsid;
    const wchar_t* pszName;  // the name under which the class is registered
    CreateInstanceFn pfnCreate;
};

class ClassFactory final : public IClassFactory {
public:
    // The new factory has one reference.
    explicit ClassFactory(CreateInstanceFn pfnCreate) : m_pfnCreate(pfnCreate) {}

    // DllGetClassObject for a class table: the first row whose CLSID is `clsid` gets a new factory, and the
    // factory's answer to `riid` is returned; no row gives CLASS_E_CLASSNOTAVAILABLE.
    static HRESULT GetClassObject(std::span<const ClassFactoryData> table, REFCLSID clsid, REFIID riid,
                                  void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // An outer object is passed on only with IID_IUnknown (and the create function refuses it then).
    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    // Raises or lowers the module counter.
    STDMETHODIMP LockServer(BOOL fLock) override;

private:
    ~ClassFactory() = default;

    LONG m_refCount = 1;
    CreateInstanceFn m_pfnCreate;
};

}  // namespace MediaFoundationSamples
