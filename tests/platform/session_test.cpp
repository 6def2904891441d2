// Sessions through the SDK's C interface: which implementations open, versions, clones, joins, handles and
// the refusals of bad arguments.

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <gtest/gtest.h>

#include "tests/platform/sdk_session.h"

namespace {

// Calls the SDK's C functions and checks the status each one answers, for good arguments and bad.
// Sessions held by an SdkSession close themselves at the end of the scope and expect that to
// succeed; sessions opened as a bare mfxSession must be closed by the test. This matters for
// joined sessions, since a parent refuses to close while it has a child.
struct OpenCase {
    mfxIMPL impl;
    // The initialiser gives the minor number first: {{1, 1}} is 1.1, {{999, 1}} is 1.999 and {{0,
    // 2}} is 2.0.
    mfxVersion version;
    mfxStatus expected;
};

TEST(SessionTest, OpensOnlyWhatASoftwareRuntimeCanBe)
{
    const OpenCase cases[] = {
        {MFX_IMPL_SOFTWARE, {{1, 1}}, MFX_ERR_NONE},
        {MFX_IMPL_AUTO, {{1, 1}}, MFX_ERR_NONE},
        {MFX_IMPL_AUTO_ANY, {{0, 1}}, MFX_ERR_NONE},
        {MFX_IMPL_AUTO_ANY | MFX_IMPL_VIA_D3D9, {{1, 1}}, MFX_ERR_NONE},
        // There is no hardware runtime here.
        {MFX_IMPL_HARDWARE, {{1, 1}}, MFX_ERR_UNSUPPORTED},
        {MFX_IMPL_HARDWARE_ANY, {{1, 1}}, MFX_ERR_UNSUPPORTED},
        {MFX_IMPL_HARDWARE3, {{1, 1}}, MFX_ERR_UNSUPPORTED},
        {MFX_IMPL_RUNTIME, {{1, 1}}, MFX_ERR_UNSUPPORTED},
        {0x77, {{1, 1}}, MFX_ERR_UNSUPPORTED},
        // A newer interface than the runtime's.
        {MFX_IMPL_SOFTWARE, {{999, 1}}, MFX_ERR_UNSUPPORTED},
        {MFX_IMPL_SOFTWARE, {{0, 2}}, MFX_ERR_UNSUPPORTED},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "impl " << c.impl << ", version " << c.version.Major << "." << c.version.Minor);
        // MFXInit takes a pointer to a version that is not const, so the table's entry is copied.
        mfxVersion version = c.version;
        // Starts null, so the check after a refusal shows that no handle was stored.
        mfxSession session = nullptr;
        ASSERT_EQ(MFXInit(c.impl, &version, &session), c.expected);
        if (c.expected != MFX_ERR_NONE) {
            EXPECT_EQ(session, nullptr);
            continue;
        }
        mfxIMPL impl = 0;
        EXPECT_EQ(MFXQueryIMPL(session, &impl), MFX_ERR_NONE);
        // Whatever was asked for, automatic choice or a D3D9 hint included, the session reports
        // plain software.
        EXPECT_EQ(impl, MFX_IMPL_SOFTWARE);
        mfxVersion actual{};
        EXPECT_EQ(MFXQueryVersion(session, &actual), MFX_ERR_NONE);
        // The version is the runtime's own and not the one requested: a request for 1.0 must also
        // report at least 1.1.
        EXPECT_EQ(actual.Major, 1);
        EXPECT_GE(actual.Minor, 1);
        EXPECT_EQ(MFXClose(session), MFX_ERR_NONE);
    }
}

TEST(SessionTest, OpensWithoutAVersionAndWithExtendedParameters)
{
    mfxSession session = nullptr;
    // Without a version there is no minimum to meet.
    ASSERT_EQ(MFXInit(MFX_IMPL_SOFTWARE, nullptr, &session), MFX_ERR_NONE);
    EXPECT_EQ(MFXClose(session), MFX_ERR_NONE);

    mfxExtThreadsParam threads{};
    // The runtime tells extended buffers apart by this identifier and size, so both must be set
    // before the call.
    threads.Header = {MFX_EXTBUFF_THREADS_PARAM, sizeof(threads)};
    threads.NumThread = 3;
    // The list holds pointers to the headers, each the first member of its structure.
    mfxExtBuffer* buffers[] = {&threads.Header};
    mfxInitParam par{};
    par.Implementation = MFX_IMPL_SOFTWARE;
    par.Version = {{1, 1}};
    par.ExtParam = buffers;
    par.NumExtParam = 1;
    ASSERT_EQ(MFXInitEx(par, &session), MFX_ERR_NONE);
    EXPECT_EQ(MFXClose(session), MFX_ERR_NONE);

    // The session's work is its own threads' alone.
    par.NumExtParam = 0;
    // ExtParam still points to the list, but with a count of zero external threads are the one
    // unusual request.
    par.ExternalThreads = 1;
    EXPECT_EQ(MFXInitEx(par, &session), MFX_ERR_UNSUPPORTED);
}

TEST(SessionTest, RefusesNullAndClosedSessions)
{
    // With nowhere to put the session, opening must fail.
    EXPECT_EQ(MFXInit(MFX_IMPL_SOFTWARE, nullptr, nullptr), MFX_ERR_NULL_PTR);
    mfxIMPL impl;
    mfxVersion version;
    mfxPriority priority;
    mfxSyncPoint point = nullptr;
    mfxVideoParam par{};
    mfxFrameAllocRequest requests[2] = {};
    mfxBitstream bitstream{};
    mfxSession clone = nullptr;
    // In these calls the session is checked before the other arguments. MFXVideoCORE_SyncOperation
    // gets a null point as well and must still answer MFX_ERR_INVALID_HANDLE; with a good session
    // the same null point gives MFX_ERR_NULL_PTR below.
    EXPECT_EQ(MFXClose(nullptr), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXQueryIMPL(nullptr, &impl), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXQueryVersion(nullptr, &version), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXGetPriority(nullptr, &priority), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXCloneSession(nullptr, &clone), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXJoinSession(nullptr, nullptr), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXDisjoinSession(nullptr), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(nullptr, point, 0), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXVideoENCODE_Init(nullptr, &par), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXVideoENCODE_EncodeFrameAsync(nullptr, nullptr, nullptr, &bitstream, &point),
              MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXVideoVPP_QueryIOSurf(nullptr, &par, requests), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXVideoUSER_Register(nullptr, MFX_PLUGINTYPE_VIDEO_GENERAL, nullptr), MFX_ERR_INVALID_HANDLE);
    EXPECT_EQ(MFXVideoDECODE_Init(nullptr, &par), MFX_ERR_INVALID_HANDLE);

    // From here on the session is good, so the null pointer is what gets refused.
    SdkSession session;
    EXPECT_EQ(MFXQueryIMPL(session, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXQueryVersion(session, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXGetPriority(session, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXCloneSession(session, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, nullptr, 0), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoCORE_SetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoCORE_GetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, nullptr), MFX_ERR_NULL_PTR);
    // A sync point that was never handed out.
    EXPECT_EQ(MFXVideoCORE_SyncOperation(session, reinterpret_cast<mfxSyncPoint>(~uintptr_t{0} >> 1), 0),
              MFX_ERR_INVALID_HANDLE);
    // Nothing decodes here.
    EXPECT_EQ(MFXVideoDECODE_Init(session, &par), MFX_ERR_UNSUPPORTED);
    // Neither a handle of another kind, nor one that was closed.
    mfxSession closed = nullptr;
    ASSERT_EQ(MFXInit(MFX_IMPL_SOFTWARE, nullptr, &closed), MFX_ERR_NONE);
    ASSERT_EQ(MFXClose(closed), MFX_ERR_NONE);
    // Real, readable memory that is not a session, so the handle has to be refused for what it is
    // and not for being null.
    int notASession[64] = {};
    EXPECT_EQ(MFXQueryIMPL(reinterpret_cast<mfxSession>(notASession), &impl), MFX_ERR_INVALID_HANDLE);
}

TEST(SessionTest, ClonesJoinsAndDisjoins)
{
    SdkSession parent;
    mfxSession clone = nullptr;
    // A bare handle, which the test closes itself at the end.
    ASSERT_EQ(MFXCloneSession(parent, &clone), MFX_ERR_NONE);
    mfxIMPL impl = 0;
    EXPECT_EQ(MFXQueryIMPL(clone, &impl), MFX_ERR_NONE);
    EXPECT_EQ(impl, MFX_IMPL_SOFTWARE);
    // The clone is a session of its own until it is joined.
    EXPECT_EQ(MFXDisjoinSession(clone), MFX_ERR_UNDEFINED_BEHAVIOR);
    // A session cannot be its own parent.
    EXPECT_EQ(MFXJoinSession(parent, parent), MFX_ERR_UNSUPPORTED);
    ASSERT_EQ(MFXJoinSession(parent, clone), MFX_ERR_NONE);
    // The clone already has a parent, even though it is the same one.
    EXPECT_EQ(MFXJoinSession(parent, clone), MFX_ERR_UNSUPPORTED);

    SdkSession third;
    // The clone is a child and so cannot take children.
    EXPECT_EQ(MFXJoinSession(clone, third), MFX_ERR_UNSUPPORTED);   // only one level
    // The parent has a child and so cannot become one.
    EXPECT_EQ(MFXJoinSession(third, parent), MFX_ERR_UNSUPPORTED);  // a parent stays one
    // A parent closes after its children.
    EXPECT_EQ(MFXClose(parent), MFX_ERR_UNDEFINED_BEHAVIOR);
    // The refused close must leave the session working, since the destructor of `parent` closes it
    // later.
    EXPECT_EQ(MFXQueryIMPL(parent, &impl), MFX_ERR_NONE);

    EXPECT_EQ(MFXDisjoinSession(clone), MFX_ERR_NONE);
    // The first call ended the join, so there is nothing left to leave.
    EXPECT_EQ(MFXDisjoinSession(clone), MFX_ERR_UNDEFINED_BEHAVIOR);
    // Joined again so that the close below meets a child and not a free session.
    ASSERT_EQ(MFXJoinSession(parent, clone), MFX_ERR_NONE);
    // Closing a child takes it out of its parent.
    EXPECT_EQ(MFXClose(clone), MFX_ERR_NONE);
}

TEST(SessionTest, KeepsHandlesAndPriority)
{
    SdkSession session;
    // Only the addresses matter: they stand for two different device managers, which the session
    // keeps and hands back.
    int device = 0, other = 0;
    mfxHDL handle = nullptr;
    EXPECT_EQ(MFXVideoCORE_GetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, &handle), MFX_ERR_NOT_FOUND);
    EXPECT_EQ(MFXVideoCORE_SetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, &device), MFX_ERR_NONE);
    // Setting the same handle again is accepted; a different one is refused and leaves the first
    // in place, as the read below shows.
    EXPECT_EQ(MFXVideoCORE_SetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, &device), MFX_ERR_NONE);
    EXPECT_EQ(MFXVideoCORE_SetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, &other),
              MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(MFXVideoCORE_GetHandle(session, MFX_HANDLE_D3D9_DEVICE_MANAGER, &handle), MFX_ERR_NONE);
    EXPECT_EQ(handle, &device);
    // Each handle type is kept apart, so the D3D9 manager does not answer for a D3D11 device.
    EXPECT_EQ(MFXVideoCORE_GetHandle(session, MFX_HANDLE_D3D11_DEVICE, &handle), MFX_ERR_NOT_FOUND);

    // Starts at a value other than the expected one, so that NORMAL must come from the call.
    mfxPriority priority = MFX_PRIORITY_LOW;
    EXPECT_EQ(MFXGetPriority(session, &priority), MFX_ERR_NONE);
    EXPECT_EQ(priority, MFX_PRIORITY_NORMAL);
    EXPECT_EQ(MFXSetPriority(session, MFX_PRIORITY_HIGH), MFX_ERR_NONE);
    EXPECT_EQ(MFXGetPriority(session, &priority), MFX_ERR_NONE);
    EXPECT_EQ(priority, MFX_PRIORITY_HIGH);
    // 7 lies outside the range from MFX_PRIORITY_LOW to MFX_PRIORITY_HIGH.
    EXPECT_EQ(MFXSetPriority(session, static_cast<mfxPriority>(7)), MFX_ERR_UNSUPPORTED);
}

TEST(SessionTest, KnowsNoPluginByIdentifier)
{
    SdkSession session;
    const mfxPluginUID hevcEncoder = {
        {0x2F, 0xCA, 0x99, 0x74, 0x9F, 0xDB, 0x49, 0xAE, 0xB1, 0x21, 0xA5, 0xB6, 0x3E, 0xF5, 0x68, 0xF7}};
    // A well-formed identifier is simply not found, while the null arguments below get errors of
    // their own.
    EXPECT_EQ(MFXVideoUSER_Load(session, &hevcEncoder, 1), MFX_ERR_NOT_FOUND);
    EXPECT_EQ(MFXVideoUSER_UnLoad(session, &hevcEncoder), MFX_ERR_NOT_FOUND);
    EXPECT_EQ(MFXVideoUSER_Load(session, nullptr, 1), MFX_ERR_NULL_PTR);
    EXPECT_EQ(MFXVideoUSER_Load(nullptr, &hevcEncoder, 1), MFX_ERR_INVALID_HANDLE);
    const char path[] = "C:\\plugin.dll";
    // The length leaves out the terminator: 13 characters for this path.
    EXPECT_EQ(MFXVideoUSER_LoadByPath(session, &hevcEncoder, 1, path, sizeof(path) - 1), MFX_ERR_NOT_FOUND);
}

}  // namespace
