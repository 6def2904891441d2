/*
 * Finds an HEVC encoder plug-in for a session and takes it out again. LoadUserPlugin walks through
 * the candidates and stops at the first that loads; the SDK loads two of them by uid, while the
 * kernel module goes through a PluginLoader that registers it with the member user. The session
 * handle, user, the loader and the loaded flag describe one state, and Unload has to undo the
 * plug-in before it forgets the session.
 */
#include "engine/core/user_plugin.h"

#include <cwchar>
#include <new>

const mfxPluginUID HEVC_ENCODER_HW_UID = {
    {0x6F, 0xAD, 0xC7, 0x91, 0xA0, 0xC2, 0xEB, 0x47, 0x9A, 0xB6, 0xDC, 0xD5, 0xEA, 0x9D, 0xA3, 0x47}};
const mfxPluginUID HEVC_ENCODER_SW_UID = {
    {0x2F, 0xCA, 0x99, 0x74, 0x9F, 0xDB, 0x49, 0xAE, 0xB1, 0x21, 0xA5, 0xB6, 0x3E, 0xF5, 0x68, 0xF7}};
const wchar_t KERNEL_PLUGIN_MODULE_NAME[] = L"KEncH265Krn.dll";

const char* GetEncoderPluginExportName()
{
    return PluginTraits<MFXEncoderPlugin>::EXPORT_NAME;
}
const char* GetDecoderPluginExportName()
{
    return PluginTraits<MFXDecoderPlugin>::EXPORT_NAME;
}
const char* GetGenericPluginExportName()
{
    return PluginTraits<MFXGenericPlugin>::EXPORT_NAME;
}

HMODULE LoadPluginLibrary(const wchar_t* name)
{
    return name ? LoadLibraryW(name) : nullptr;
}
FARPROC GetPluginFunction(HMODULE module, const char* name)
{
    return module ? GetProcAddress(module, name) : nullptr;
}
void FreePluginLibrary(HMODULE module)
{
    if (module) {
        FreeLibrary(module);
    }
}
int GetPluginLoaderVersion()
{
    return 0;
}

UserPlugin::~UserPlugin()
{
    Unload();
    // Unload returns early when there is no session, so a loader may still be held here. It must
    // go while user exists, since its destructor may call it.
    delete pKernelLoader;
}

void UserPlugin::SetSession(mfxSession s)
{
    sessionHandle = s;
    // A kernel loader holds the address of user, so this assignment also changes the session that
    // the loader would unregister from. Delete the loader before setting another session.
    user = MFXVideoUSER(s);
}

mfxStatus UserPlugin::LoadSdkPlugin(const mfxPluginUID& pluginUid)
{
    uid = pluginUid;
    const mfxStatus sts = MFXVideoUSER_Load(session(), &uid, 1);
    // Only a plain success counts; a warning is treated as not loaded. uid is overwritten even on
    // failure, so it means something only while this flag is set.
    bSdkPluginLoaded = sts == MFX_ERR_NONE;
    return sts;
}

mfxStatus UserPlugin::LoadUserPlugin(MFXVideoSession* pSession, mfxIMPL* pImpl, mfxVersion* pVersion)
{
    SetSession(static_cast<mfxSession>(*pSession));
    if (LoadSdkPlugin(HEVC_ENCODER_HW_UID) == MFX_ERR_NONE) {
        return MFX_ERR_NONE;
    }
    if (LoadSdkPlugin(HEVC_ENCODER_SW_UID) == MFX_ERR_NONE) {
        return MFX_ERR_NONE;
    }
    if (OpenKernelModule() == MFX_ERR_NONE) {
        return MFX_ERR_NONE;
    }
    // Only a caller that left the choice open gets its session replaced. The new implementation is
    // written back through pImpl, so the caller sees software from now on.
    if (*pImpl == MFX_IMPL_AUTO_ANY) {
        // The closed session's handle must not be used again, whatever the new one becomes.
        pSession->Close();
        SetSession(nullptr);
        *pImpl = MFX_IMPL_SOFTWARE;
        const mfxStatus sts = pSession->Init(MFX_IMPL_SOFTWARE, pVersion);
        // Warnings are positive and let the work go on. On an error the handle stays null, and
        // Unload then has nothing to do.
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
        SetSession(static_cast<mfxSession>(*pSession));
        if (LoadSdkPlugin(HEVC_ENCODER_SW_UID) == MFX_ERR_NONE) {
            return MFX_ERR_NONE;
        }
    }
    return OpenKernelModule();
}

mfxStatus UserPlugin::OpenKernelModule()
{
    HMODULE self = nullptr;
    // Looking up the address of an object in this library yields this library, not the host
    // program. The reference count is left unchanged, so the handle needs no FreeLibrary.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&HEVC_ENCODER_HW_UID), &self)) {
        return MFX_ERR_UNSUPPORTED;
    }
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    // A length equal to the buffer's size means that the path was cut off.
    if (length == 0 || length >= MAX_PATH) {
        return MFX_ERR_UNSUPPORTED;
    }
    wchar_t* name = std::wcsrchr(path, L'\\');
    if (!name) {
        name = std::wcsrchr(path, L':');
    }
    name = name ? name + 1 : path;
    // The room left from the file name on, in characters. For C:\Enc\core.dll the name starts at
    // 7, which leaves 253 of 260; the module's name needs 16 with its terminator.
    const size_t room = MAX_PATH - static_cast<size_t>(name - path);
    if (std::wcslen(KERNEL_PLUGIN_MODULE_NAME) + 1 > room) {
        return MFX_ERR_UNSUPPORTED;
    }
    std::wcscpy(name, KERNEL_PLUGIN_MODULE_NAME);

    PluginLoader<MFXEncoderPlugin>* loader = CreatePluginLoader<MFXEncoderPlugin>(&user, path);
    if (!loader) {
        return MFX_ERR_UNSUPPORTED;
    }
    delete pKernelLoader;
    pKernelLoader = loader;
    return MFX_ERR_NONE;
}

void UserPlugin::Unload()
{
    if (!sessionHandle) {
        return;
    }
    // The loader's destructor unregisters through user, so it runs before the session is cleared
    // below. A second call finds no session and does nothing.
    if (pKernelLoader) {
        delete pKernelLoader;
        pKernelLoader = nullptr;
    } else if (bSdkPluginLoaded) {
        MFXVideoUSER_UnLoad(session(), &uid);
    }
    bSdkPluginLoaded = false;
    SetSession(nullptr);
}

void UnloadUserPlugin(UserPlugin* pPlugin)
{
    if (pPlugin) {
        pPlugin->Unload();
    }
}
