// The HEVC encoder plug-in of the encoder core's session: the SDK's hardware plug-in, its software one,
// or the kernel module beside this library; when all fail on a session opened for any implementation, the
// session is reopened as software-only and the last two are tried again. Host thread only.
#pragma once

#include <mfxvideo++.h>

#include "engine/core/plugin_loader.h"

extern const mfxPluginUID HEVC_ENCODER_HW_UID;
extern const mfxPluginUID HEVC_ENCODER_SW_UID;
extern const wchar_t KERNEL_PLUGIN_MODULE_NAME[];

struct UserPlugin {
    UserPlugin() = default;
    ~UserPlugin();
    UserPlugin(const UserPlugin&) = delete;
    UserPlugin& operator=(const UserPlugin&) = delete;

    mfxStatus LoadUserPlugin(MFXVideoSession* pSession, mfxIMPL* pImpl, mfxVersion* pVersion);
    mfxStatus OpenKernelModule();
    // Unloads what was loaded into the session and forgets the session.
    void Unload();

    mfxPluginUID uid{};
    MFXVideoUSER user;
    PluginLoader<MFXEncoderPlugin>* pKernelLoader = nullptr;
    bool bSdkPluginLoaded = false;  // whether uid names a plug-in that the SDK loaded

private:
    mfxStatus LoadSdkPlugin(const mfxPluginUID& pluginUid);
    mfxSession session() { return static_cast<mfxSession>(sessionHandle); }
    void SetSession(mfxSession s);
    mfxSession sessionHandle = nullptr;
};

// Unloads a record's plug-in; the same as UserPlugin::Unload. Nothing calls it.
void UnloadUserPlugin(UserPlugin* pPlugin);
