#include "tests/engine/core/core_fixture.h"

#include <future>

namespace core_test {

mfxStatus EncodeAndDrain(CBaseEncoder& core, const mfxFrameInfo& info, int count, mfxI64 firstTime)
{
    mfxStatus result = MFX_ERR_NONE;
    std::vector<Input> inputs;
    inputs.reserve(count);
    for (int k = 0; k < count; ++k) {
        inputs.emplace_back(info, firstTime + 3000 * k);
        core.m_bInputHeld = 0;
        const mfxStatus sts = core.EncodeFrame(inputs.back().sample.get(), inputs.back().surface);
        inputs.back().Settle(core);
        if (sts != MFX_ERR_NONE && sts != MFX_ERR_MORE_DATA) {
            result = sts;
        }
    }
    // The drain runs apart so that a drain that would wait for ever fails the test instead of hanging it.
    auto drain = std::async(std::launch::async, [&core] {
        mfxStatus sts;
        while ((sts = core.EncodeFrame(nullptr, nullptr)) == MFX_ERR_NONE) {
        }
        return sts;
    });
    if (drain.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the drain did not end";
        core.m_EncoderState = ENCODER_STATE_STOPPED;
        drain.wait();
        return MFX_ERR_ABORTED;
    }
    const mfxStatus drained = drain.get();
    // Inputs whose surfaces the core still holds are released by the core; the samples must outlive that.
    core.Stop();
    return result != MFX_ERR_NONE ? result : drained;
}

}  // namespace core_test
