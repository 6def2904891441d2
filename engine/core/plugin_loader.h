// Loads a plug-in module, creates its plug-in through the module's export and registers it with a session.
// Unregistering, releasing the plug-in and freeing the module happen, in that order, when the loader goes.
// Used on the host thread that opens the encoder's session.
#pragma once

#include <windows.h>

#include <mfxplugin++.h>

#include <new>

// One loaded library.
class MsdkSoModule {
public:
    // A null path or a failed load leaves the handle null without reporting it here; GetAddress
    // then answers null for any name, which is how the failure reaches PluginLoader.
    explicit MsdkSoModule(const wchar_t* path) : m_hModule(path ? LoadLibraryW(path) : nullptr) {}
    virtual ~MsdkSoModule()
    {
        if (m_hModule) {
            FreeLibrary(m_hModule);
        }
    }
    MsdkSoModule(const MsdkSoModule&) = delete;
    MsdkSoModule& operator=(const MsdkSoModule&) = delete;

    FARPROC GetAddress(const char* name) const
    {
        return m_hModule ? GetProcAddress(m_hModule, name) : nullptr;
    }
    HMODULE GetHandle() const { return m_hModule; }

private:
    HMODULE m_hModule;
};

// The primary template has no definition, so a PluginLoader for a plug-in class without a
// specialisation below fails to compile. A new kind needs both the export name and the type that
// goes to Register and Unregister.
template <class T>
struct PluginTraits;
template <>
struct PluginTraits<MFXEncoderPlugin> {
    static constexpr const char* EXPORT_NAME = "mfxCreateEncoderPlugin";
    static constexpr mfxU32 TYPE = MFX_PLUGINTYPE_VIDEO_ENCODE;
};
template <>
struct PluginTraits<MFXDecoderPlugin> {
    static constexpr const char* EXPORT_NAME = "mfxCreateDecoderPlugin";
    static constexpr mfxU32 TYPE = MFX_PLUGINTYPE_VIDEO_DECODE;
};
template <>
struct PluginTraits<MFXGenericPlugin> {
    static constexpr const char* EXPORT_NAME = "mfxCreateGenericPlugin";
    static constexpr mfxU32 TYPE = MFX_PLUGINTYPE_VIDEO_GENERAL;
};

const char* GetEncoderPluginExportName();
const char* GetDecoderPluginExportName();
const char* GetGenericPluginExportName();

template <class T>
class PluginLoader : public MFXPlugin {
public:
    // Each step that fails returns early and leaves m_pUser null, so IsRegistered is the one sign
    // of success. What was made up to then stays in the members for the destructor to undo.
    PluginLoader(MFXVideoUSER* pUser, const wchar_t* path) : m_Module(path)
    {
        using Create = T* (*)();
        const auto create = reinterpret_cast<Create>(
            reinterpret_cast<void (*)()>(m_Module.GetAddress(PluginTraits<T>::EXPORT_NAME)));
        if (!create) {
            return;
        }
        m_pPlugin = create();
        if (!m_pPlugin) {
            return;
        }
        m_Adapter = make_mfx_plugin_adapter(m_pPlugin);
        // The session is given the address of this record, so the record and the adapter behind it
        // are members: they must live as long as the registration. That is also why the loader
        // cannot be copied.
        m_Record = m_Adapter;
        if (pUser && pUser->Register(PluginTraits<T>::TYPE, &m_Record) == MFX_ERR_NONE) {
            // Kept only after a successful registration, so the destructor never unregisters a
            // plug-in of this type that this loader did not put there.
            m_pUser = pUser;
        }
    }
    ~PluginLoader() override
    {
        if (m_pUser) {
            m_pUser->Unregister(PluginTraits<T>::TYPE);
        }
        if (m_pPlugin) {
            m_pPlugin->Release();
        }
    }
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    bool IsRegistered() const { return m_pUser != nullptr; }

    // The calls from here on forward without a null check. They need a loader whose plug-in was
    // created, which holds for one returned by CreatePluginLoader.
    mfxStatus PluginInit(mfxCoreInterface* core) override { return m_pPlugin->PluginInit(core); }
    mfxStatus PluginClose() override { return m_pPlugin->PluginClose(); }
    mfxStatus GetPluginParam(mfxPluginParam* par) override { return m_pPlugin->GetPluginParam(par); }
    mfxStatus Execute(mfxThreadTask task, mfxU32 uid_p, mfxU32 uid_a) override
    {
        return m_pPlugin->Execute(task, uid_p, uid_a);
    }
    mfxStatus FreeResources(mfxThreadTask task, mfxStatus sts) override
    {
        return m_pPlugin->FreeResources(task, sts);
    }
    void Release() override { m_pPlugin->Release(); }
    mfxStatus Close() override { return m_pPlugin->Close(); }
    mfxStatus SetAuxParams(void* auxParam, int auxParamSize) override
    {
        return m_pPlugin->SetAuxParams(auxParam, auxParamSize);
    }

private:
    // Must stay the first member: members are destroyed in reverse order, after the destructor's
    // body, so the library is freed once the plug-in has been released and no call into its code
    // remains.
    MsdkSoModule m_Module;
    T* m_pPlugin = nullptr;
    // Borrowed, and null until registration succeeds. The object must outlive the loader, whose
    // destructor calls it.
    MFXVideoUSER* m_pUser = nullptr;
    MFXPluginAdapter<T> m_Adapter;
    mfxPlugin m_Record{};
};

// The loader, or null (and nothing kept loaded) when its plug-in did not register.
template <class T>
PluginLoader<T>* CreatePluginLoader(MFXVideoUSER* pUser, const wchar_t* path)
{
    auto* loader = new (std::nothrow) PluginLoader<T>(pUser, path);
    // Deleting an unregistered loader releases a plug-in that was created and frees the module. A
    // failed allocation falls through and returns null too, so callers have one failure to test;
    // otherwise they own the result.
    if (loader && !loader->IsRegistered()) {
        delete loader;
        return nullptr;
    }
    return loader;
}

HMODULE LoadPluginLibrary(const wchar_t* name);
FARPROC GetPluginFunction(HMODULE module, const char* name);
void FreePluginLibrary(HMODULE module);
int GetPluginLoaderVersion();
