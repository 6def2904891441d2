// What the reliability tests share: how long a form runs, pictures packed the way hosts pack them, and the
// process's own figures (memory, handles, threads) that must stay flat while a host keeps encoding.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/support/process_figures.h"
#include "tests/system/encoder_host.h"

// A number from the environment, or the fallback when it is missing.
long EnvironmentNumber(const char* name, long fallback);
// KENC_LONG_RUN=1 chooses the long forms, which are run by hand; CI runs the short ones.
bool LongRun();

// The packed bytes of frame `index` of the moving scene in the format's layout.
Bytes PackedPicture(const InputFormat& format, int index);

// The reference count of an object as its own AddRef and Release report it.
ULONG ReferenceCount(IUnknown* object);

// Pulls one sample into a reused output sample. S_OK fills `out`.
class OutputPuller {
public:
    OutputPuller();
    HRESULT Pull(IMFTransform* transform, EncodedSample* out);

private:
    ComPtr<IMFSample> m_Sample;
    ComPtr<IMFMediaBuffer> m_Buffer;
};

// Negotiates the format, pushes frames 0 to count - 1 of the moving scene and ends the stream, pulling as it
// goes; the first failure ends the run and is returned, S_OK when every sample came.
HRESULT EncodeUntilFailure(IMFTransform* transform, const InputFormat& format, int count,
                           ComPtr<IMFMediaType>* output, std::vector<EncodedSample>* samples);
