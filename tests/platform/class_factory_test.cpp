// The class factory, the module counter that decides DllCanUnloadNow, and the list of COM pointers.

#include "platform/mf/class_factory.h"
#include "platform/mf/com_ptr_list.h"
#include "platform/mf/module_counter.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <wrl/client.h>

using MediaFoundationSamples::ClassFactory;
using MediaFoundationSamples::ClassFactoryData;
using MediaFoundationSamples::GetModuleLockCount;
using Microsoft::WRL::ComPtr;

namespace {

// {8A5C3E10-3C1B-4C7E-9D52-7A2E11F0C001} and {...C002}: classes of this test only.
constexpr CLSID CLSID_First = {0x8a5c3e10, 0x3c1b, 0x4c7e, {0x9d, 0x52, 0x7a, 0x2e, 0x11, 0xf0, 0xc0, 0x01}};
constexpr CLSID CLSID_Second = {0x8a5c3e10, 0x3c1b, 0x4c7e, {0x9d, 0x52, 0x7a, 0x2e, 0x11, 0xf0, 0xc0, 0x02}};

// A live object counts in the module counter, as the transform and the property pages do.
class CountedObject final : public MediaFoundationSamples::BaseObject, public IUnknown {
public:
    static inline int s_nCreated = 0;

    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new CountedObject;
        ++s_nCreated;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_nRefCount); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG count = InterlockedDecrement(&m_nRefCount);
        if (count == 0)
            delete this;
        return count;
    }

private:
    LONG m_nRefCount = 1;
};

HRESULT RefuseEverything(IUnknown*, REFIID, void** ppv)
{
    *ppv = nullptr;
    return E_OUTOFMEMORY;
}

const ClassFactoryData CLASSES[] = {
    {&CLSID_First, L"First", CountedObject::CreateInstance},
    {&CLSID_Second, L"Second", RefuseEverything},
};

ComPtr<IClassFactory> FactoryFor(REFCLSID clsid)
{
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(ClassFactory::GetClassObject(CLASSES, clsid, IID_PPV_ARGS(&factory)), S_OK);
    return factory;
}

TEST(ClassFactory, TheClassTableChoosesTheCreateFunction)
{
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(ClassFactory::GetClassObject(CLASSES, IID_IUnknown, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);

    ComPtr<IClassFactory> second = FactoryFor(CLSID_Second);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(second->CreateInstance(nullptr, IID_PPV_ARGS(&unknown)), E_OUTOFMEMORY);

    ComPtr<IClassFactory> first = FactoryFor(CLSID_First);
    ComPtr<IUnknown> same;
    EXPECT_EQ(first->QueryInterface(IID_PPV_ARGS(&same)), S_OK);
    EXPECT_EQ(same.Get(), static_cast<IUnknown*>(first.Get()));
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(first->QueryInterface(IID_PPV_ARGS(&dispatch)), E_NOINTERFACE);
    EXPECT_EQ(dispatch, nullptr);
    EXPECT_EQ(first->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    void* none = nullptr;
    EXPECT_EQ(ClassFactory::GetClassObject(CLASSES, CLSID_First, IID_IDispatch, &none), E_NOINTERFACE);
}

TEST(ClassFactory, LiveObjectsAndServerLocksKeepTheModule)
{
    const LONG before = GetModuleLockCount();
    ComPtr<IClassFactory> factory = FactoryFor(CLSID_First);
    EXPECT_EQ(GetModuleLockCount(), before) << "a factory alone does not keep the module";

    ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(&object)), S_OK);
    EXPECT_EQ(GetModuleLockCount(), before + 1);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(GetModuleLockCount(), before + 2);
    object.Reset();
    EXPECT_EQ(GetModuleLockCount(), before + 1);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(GetModuleLockCount(), before);
}

TEST(ClassFactory, AnOuterObjectReachesTheCreateFunctionOnlyForIUnknown)
{
    ComPtr<IClassFactory> factory = FactoryFor(CLSID_First);
    ComPtr<IClassFactory> outer = FactoryFor(CLSID_Second);
    const int created = CountedObject::s_nCreated;
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CountedObject::s_nCreated, created);
}

TEST(ClassFactory, ComCreatesObjectsThroughIt)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    const LONG before = GetModuleLockCount();
    {
        ComPtr<IClassFactory> factory = FactoryFor(CLSID_First);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(CLSID_First, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie),
                  S_OK);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(CLSID_First, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)), S_OK);
        EXPECT_GT(GetModuleLockCount(), before);
        EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    }
    EXPECT_EQ(GetModuleLockCount(), before);
    CoUninitialize();
}

// An item that counts its references.
class Item final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    ULONG references = 1;
};

TEST(ComPtrList, HoldsOneReferencePerItemInOrder)
{
    Item a, b, c;
    {
        MediaFoundationSamples::ComPtrList<IUnknown> list;
        EXPECT_EQ(list.InsertBack(&b), S_OK);
        EXPECT_EQ(list.InsertBack(&c), S_OK);
        EXPECT_EQ(list.InsertFront(&a), S_OK);
        EXPECT_EQ(list.InsertBack(nullptr), E_POINTER);
        EXPECT_EQ(list.GetCount(), 3u);
        EXPECT_EQ(a.references, 2u);

        IUnknown* item = nullptr;
        EXPECT_EQ(list.GetFront(&item), S_OK);
        EXPECT_EQ(item, &a);
        EXPECT_EQ(a.references, 3u) << "the caller gets a reference of its own";
        item->Release();
        EXPECT_EQ(list.RemoveFront(&item), S_OK);
        EXPECT_EQ(item, &a);
        EXPECT_EQ(a.references, 2u) << "the list's reference passes to the caller";
        item->Release();
        EXPECT_EQ(list.RemoveBack(&item), S_OK);
        EXPECT_EQ(item, &c);
        item->Release();
        EXPECT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(b.references, 2u);
    }
    EXPECT_EQ(b.references, 1u) << "the list releases what it still holds";

    MediaFoundationSamples::ComPtrList<IUnknown> empty;
    IUnknown* item = &a;
    EXPECT_EQ(empty.RemoveFront(&item), E_FAIL);
    EXPECT_EQ(item, nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.InsertBack(&a), S_OK);
    empty.Clear();
    EXPECT_EQ(a.references, 1u);
    EXPECT_EQ(empty.GetCount(), 0u);
}

}  // namespace
