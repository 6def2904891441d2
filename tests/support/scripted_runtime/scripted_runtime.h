// A scripted stand-in for the Media SDK's C functions (MFXInit, MFXVideoENCODE_*, MFXVideoVPP_*,
// MFXVideoUSER_*, ...). A test links `test_scripted_runtime` in place of `mfx_dispatcher`; the script then
// decides what each call answers, and every call is recorded with its arguments.
//
//     ScriptedRuntime script;                                 // software sessions, nothing fails
//     script.UseHardware();                                   // sessions report MFX_IMPL_HARDWARE
//     script.DeviceBusy("MFXVideoENCODE_EncodeFrameAsync", 3);  // the next three calls are busy
//     script.Fail("MFXVideoENCODE_Init", 1, MFX_ERR_INVALID_VIDEO_PARAM);  // the first Init fails
//     script.HoldSurfaces();                                  // surfaces the runtime locks stay locked
//     ... run the code under test ...
//     EXPECT_EQ(script.Count("MFXClose"), 1);
//     for (const ScriptedCall& call : script.Calls("MFXVideoUSER_Load")) ...
//
// The encoder makes tiny fake bitstreams: one Annex B NAL unit whose payload is the text
// "frame <n> time <t>" (ReadFakeFrame reads it back). A frame is encoded when its sync point is waited for
// with MFXVideoCORE_SyncOperation; only then does the input surface's Locked count drop again.
// Pre-processing and user plug-in tasks complete inside the call that submits them; a general plug-in is
// driven like the SDK drives it (PluginInit at registration, Submit, Execute until done, FreeResources).
//
// One script is in force per process; constructing a ScriptedRuntime starts from the defaults and forgets
// every session. Any thread may call the SDK functions and the script's methods.
#pragma once

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One recorded call. Fields that a call does not have stay zero.
struct ScriptedCall {
    std::string name;  // the SDK function, e.g. "MFXVideoENCODE_EncodeFrameAsync"; plug-ins' calls into
                       // the core are recorded as "IncreaseReference" and "DecreaseReference"
    mfxSession session = nullptr;      // MFXInit: the session it opened
    mfxStatus status = MFX_ERR_NONE;   // what the call answered
    mfxIMPL impl = 0;                  // MFXInit: asked for; MFXQueryIMPL: answered
    mfxVersion version{};              // MFXInit
    mfxPluginUID uid{};                // MFXVideoUSER_Load, _UnLoad
    mfxU32 type = 0;                   // plug-in type (Register, Unregister), handle type (SetHandle)
    mfxHDL handle = nullptr;           // SetHandle: the handle; SetFrameAllocator: the allocator
    mfxSession other = nullptr;        // MFXJoinSession: the child; MFXCloneSession: the clone
    mfxSyncPoint syncPoint = nullptr;  // given out (asynchronous calls) or waited for (SyncOperation)
    mfxU32 wait = 0;                   // SyncOperation's time limit in ms
    const void* in = nullptr;          // input surface (EncodeFrameAsync, RunFrameVPPAsync), first input
    const void* out = nullptr;         // bitstream or output surface
    mfxU64 timeStamp = 0;              // the input surface's time stamp
    std::optional<mfxFrameSurface1> surface;  // a copy of the input surface record as the call found it
    std::optional<mfxVideoParam> param;  // Query (input), QueryIOSurf, Init, Reset; ExtParam not followed
    std::vector<mfxU32> extBuffers;      // the BufferIds attached to param
};

// What the fake encoder wrote into a bitstream.
struct FakeFrame {
    mfxU32 index = 0;      // frames encoded by the session since its encoder was initialised, from 0
    mfxI64 timeStamp = 0;  // the input surface's Data.TimeStamp
    bool key = false;      // an IDR picture (the first one, then every GopPicSize frames)
};

// Reads the first fake frame in bytes (after any prefix set with SetKeyFramePrefix).
std::optional<FakeFrame> ReadFakeFrame(std::span<const mfxU8> bytes);

class ScriptedRuntime {
public:
    ScriptedRuntime();
    ~ScriptedRuntime();
    ScriptedRuntime(const ScriptedRuntime&) = delete;
    ScriptedRuntime& operator=(const ScriptedRuntime&) = delete;

    // Sessions. By default every session is software (MFX_IMPL_SOFTWARE), a hardware request fails with
    // MFX_ERR_UNSUPPORTED, and API versions above 1.35 are refused. With hardware, MFX_IMPL_AUTO, _AUTO_ANY
    // and the hardware implementations open sessions that report `impl`. Any session keeps one handle of
    // each type (such as a Direct3D device manager), as the software runtime does: another handle of a
    // type already set gives MFX_ERR_UNDEFINED_BEHAVIOR.
    void UseHardware(mfxIMPL impl = MFX_IMPL_HARDWARE | MFX_IMPL_VIA_D3D9);
    void SetApiVersion(mfxU16 major, mfxU16 minor);

    // Plug-ins that MFXVideoUSER_Load accepts (others: MFX_ERR_NOT_FOUND). By default only the SDK's
    // software HEVC encoder, on any session. An HEVC encoder needs a plug-in loaded or registered.
    enum class On { AnySession, SoftwareSessions, HardwareSessions };
    void AcceptPlugin(const mfxPluginUID& uid, On on = On::AnySession);
    void RefuseAllPlugins();

    // Answers. `call` is a function's name; occurrences count that function's calls in all sessions,
    // from 1. Fail: the call answers `status` and does nothing else. Answer: the call does its work and
    // then answers `status` (for MFX_ERR_MORE_SURFACE or a warning). When several rules match, the one
    // given last holds.
    void Fail(std::string_view call, int occurrence, mfxStatus status);
    void FailFrom(std::string_view call, int occurrence, mfxStatus status);  // that one and all later
    void Answer(std::string_view call, int occurrence, mfxStatus status);
    void DeviceBusy(std::string_view call, int times);  // the next `times` calls: MFX_WRN_DEVICE_BUSY

    // The encoder. Delay: frames kept before the first output (answers MFX_ERR_MORE_DATA meanwhile; a
    // drain gives them back). Surface counts: NumFrameMin and NumFrameSuggested of QueryIOSurf (the
    // encoder's; the pre-processing stage's for both of its requests). Prefix: bytes written before
    // every key frame's NAL unit, such as real parameter sets.
    void SetEncoderDelay(int frames);
    void SetSurfaceCounts(mfxU16 encoder, mfxU16 vpp);
    void SetKeyFramePrefix(std::vector<mfxU8> bytes);

    // Locks and tasks. While surfaces are held, every Locked count that the runtime raises stays raised
    // until ReleaseSurfaces. While tasks are held, sync points do not complete: SyncOperation waits up to
    // its limit and answers MFX_WRN_IN_EXECUTION.
    void HoldSurfaces();
    void ReleaseSurfaces();
    void HoldTasks();
    void ReleaseTasks();

    // Called with every input surface that EncodeFrameAsync or RunFrameVPPAsync is given, on the calling
    // thread and while the call runs, so that a test can look at the pixels; the inspector may use the
    // script.
    using SurfaceInspector = std::function<void(std::string_view call, const mfxFrameSurface1& surface)>;
    void InspectSurfaces(SurfaceInspector inspector);

    // The record, oldest first.
    std::vector<ScriptedCall> Calls() const;
    std::vector<ScriptedCall> Calls(std::string_view name) const;
    std::vector<std::string> CallNames() const;
    int Count(std::string_view name) const;
    int OpenSessions() const;
};
