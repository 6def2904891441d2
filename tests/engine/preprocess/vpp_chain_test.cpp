/*
 * Runs the plug-in chain against a scripted runtime that records the calls it gets, so each test
 * can check both the returned status and what reached the runtime. The chain is a plug-in with an
 * optional stage before it and another after it. The tests cover the case that stays on the
 * caller's session, the case that needs a clone, and the calls that are refused. A plug-in must be
 * set before the chain answers a surface query or an Init.
 */
#include <gtest/gtest.h>

#include "engine/preprocess/csc_plugin.h"
#include "engine/preprocess/multi_vpp.h"
#include "tests/support/scripted_runtime/scripted_runtime.h"

namespace {

mfxVideoParam StageParams(mfxU32 in, mfxU32 out)
{
    mfxVideoParam par{};
    // The expected surface count in the first test rests on this depth: 2 + 1 = 3.
    par.AsyncDepth = 2;
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    for (mfxFrameInfo* info : {&par.vpp.In, &par.vpp.Out}) {
        info->ChromaFormat = MFX_CHROMAFORMAT_YUV420;
        info->Width = info->CropW = 64;
        info->Height = info->CropH = 64;
        info->FrameRateExtN = 30;
        info->FrameRateExtD = 1;
        info->PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    }
    par.vpp.In.FourCC = in;
    par.vpp.Out.FourCC = out;
    return par;
}

// The script is a member, so it exists before SetUp opens the session and outlives TearDown, which
// still asks it for a count.
struct Chain : testing::Test {
    void SetUp() override
    {
        mfxVersion version{{1, 1}};
        ASSERT_EQ(MFXInit(MFX_IMPL_SOFTWARE, &version, &session), MFX_ERR_NONE);
        chain = std::make_unique<MFXVideoVPPPlugin>(session);
    }
    void TearDown() override
    {
        // The chain was built on this session, so it goes first. The count of 0 afterwards also
        // covers a clone that the chain left open.
        chain.reset();
        MFXClose(session);
        EXPECT_EQ(script.OpenSessions(), 0);
    }
    ScriptedRuntime script;
    mfxSession session = nullptr;
    std::unique_ptr<MFXVideoVPPPlugin> chain;
};

}  // namespace

TEST_F(Chain, APluginAndASecondStageNeedNoClone)
{
    mfxVideoParam plugin = StageParams(MFX_FOURCC_RGB4, MFX_FOURCC_NV12);
    mfxVideoParam second = StageParams(MFX_FOURCC_NV12, MFX_FOURCC_NV12);
    mfxFrameAllocRequest requests[2] = {};
    // The same query fails before SetPlugin and succeeds after it, so the refusal comes from the
    // absent plug-in and not from the parameters. The null third argument means no first stage.
    EXPECT_EQ(chain->QueryIOSurf(&plugin, requests, nullptr, &second), MFX_ERR_NOT_INITIALIZED);
    ASSERT_EQ(chain->SetPlugin(CreateCSCPlugin), MFX_ERR_NONE);
    ASSERT_EQ(chain->QueryIOSurf(&plugin, requests, nullptr, &second), MFX_ERR_NONE);
    EXPECT_FALSE(chain->HasClonedSession());
    EXPECT_EQ(script.Count("MFXCloneSession"), 0);
    EXPECT_EQ(requests[0].Info.FourCC, static_cast<mfxU32>(MFX_FOURCC_RGB4));  // the plug-in's input
    EXPECT_EQ(requests[0].NumFrameSuggested, 3);                               // AsyncDepth + 1
    const auto stage = script.Calls("MFXVideoVPP_QueryIOSurf");
    // One query reaches the runtime because one ordinary stage is present.
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(requests[1].Info.FourCC, static_cast<mfxU32>(MFX_FOURCC_NV12));  // the stage's output

    // Nothing to process without an input and without a first stage; the plug-in is not asked.
    mfxFrameSurface1 out{};
    mfxSyncPoint sync = nullptr;
    EXPECT_EQ(chain->RunFrameVPPAsync(nullptr, &out, nullptr, &sync), MFX_ERR_MORE_DATA);
    EXPECT_EQ(script.Count("MFXVideoUSER_ProcessFrameAsync"), 0);
}

TEST_F(Chain, TwoStagesRunOnAJoinedClone)
{
    ASSERT_EQ(chain->SetPlugin(CreateCSCPlugin), MFX_ERR_NONE);
    mfxVideoParam first = StageParams(MFX_FOURCC_RGB4, MFX_FOURCC_RGB4);
    mfxVideoParam plugin = StageParams(MFX_FOURCC_RGB4, MFX_FOURCC_NV12);
    mfxVideoParam second = StageParams(MFX_FOURCC_NV12, MFX_FOURCC_NV12);
    mfxFrameAllocRequest requests[2] = {};
    // With a stage on each side of the plug-in, the chain makes exactly one clone and joins it
    // once.
    ASSERT_EQ(chain->QueryIOSurf(&plugin, requests, &first, &second), MFX_ERR_NONE);
    EXPECT_TRUE(chain->HasClonedSession());
    EXPECT_EQ(script.Count("MFXCloneSession"), 1);
    EXPECT_EQ(script.Count("MFXJoinSession"), 1);
    // Close undoes the join, gives up the clone and also drops the plug-in, so a later use has to
    // call SetPlugin again.
    EXPECT_EQ(chain->Close(), MFX_ERR_NONE);
    EXPECT_EQ(script.Count("MFXDisjoinSession"), 1);
    EXPECT_FALSE(chain->HasClonedSession());
    EXPECT_EQ(chain->GetPlugin(), nullptr);
}

TEST_F(Chain, RefusalsAndUnsupportedOperations)
{
    mfxU32 block[2] = {};
    EXPECT_EQ(chain->SetAuxParams(nullptr, 8), MFX_ERR_MEMORY_ALLOC);
    EXPECT_EQ(chain->SetAuxParams(block, 0), MFX_ERR_NOT_FOUND);
    // 8 is the size in bytes of the two mfxU32 values in the block.
    EXPECT_EQ(chain->SetAuxParams(block, 8), MFX_ERR_NONE);
    EXPECT_EQ(chain->SetPlugin(nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(chain->SetFrameAllocator(nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(chain->LoadPluginDll(nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(chain->LoadPluginDll(L"no such plugin.dll"), MFX_ERR_NOT_FOUND);
    EXPECT_EQ(chain->LoadPluginDll(L"KEncH265Krn.dll"), MFX_ERR_NOT_FOUND);  // no "CreatePlugin" there
    mfxVideoParam par = StageParams(MFX_FOURCC_NV12, MFX_FOURCC_NV12);
    EXPECT_EQ(chain->Init(&par, nullptr, nullptr), MFX_ERR_NOT_INITIALIZED);
    // The first pass calls Reset without a plug-in and the second with one, and the answer is the
    // same. SetPlugin runs twice, so setting a plug-in over an existing one must succeed too.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(chain->Reset(&par, nullptr, nullptr), MFX_ERR_UNSUPPORTED);
        ASSERT_EQ(chain->SetPlugin(CreateCSCPlugin), MFX_ERR_NONE);
    }
    mfxVPPStat stat{};
    EXPECT_EQ(chain->Query(&par, &par, nullptr), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(chain->GetVideoParam(&par, nullptr), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(chain->GetVPPStat(&stat, nullptr), MFX_ERR_UNSUPPORTED);
    EXPECT_TRUE(chain->IsPluginChain());
}
