#include "common/baseclasses/combase.h"

HINSTANCE g_hInst = nullptr;

volatile LONG CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(const WCHAR* pName) : m_pName(pName)
{
    InterlockedIncrement(&m_cObjects);
}

CBaseObject::~CBaseObject()
{
    InterlockedDecrement(&m_cObjects);
}

// The outer object is held without a reference: it owns this one.
CUnknown::CUnknown(const WCHAR* pName, IUnknown* pUnk)
    : CBaseObject(pName),
      m_pUnknown(pUnk ? pUnk : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)))
{}

CUnknown::CUnknown(const WCHAR* pName, IUnknown* pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

CUnknown::~CUnknown() = default;

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown) {
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease()
{
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        // Guards against a release from inside the destructor deleting the object twice.
        InterlockedIncrement(&m_cRef);
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT WINAPI GetInterface(IUnknown* pUnk, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
