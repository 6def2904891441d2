/*
 * Converts pictures between video formats, with an optional resize and letterbox, by running a
 * short chain of steps. Create looks up a route of one or two rows of the conversion table,
 * BuildChain turns it into steps, and Convert runs them in order, handing the picture's state from
 * one to the next. The converter owns its steps, which stay packed at the front of the array,
 * m_nTransformCount of them. The letterbox, palette and table setters alter a chain that is
 * already built, so they belong between Create and the Convert calls they are to affect.
 */
#include "colorconv/converter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "colorconv/kernels/kernels.h"
#include "colorconv/route_table.h"
#include "common/system/cpu.h"
#include "common/trace/trace.h"

// Returns S_FALSE when no route exists. That is a success code, so SUCCEEDED alone does not prove
// that there is a converter: compare with S_OK. `*out` is written only on S_OK and otherwise keeps
// its old value; the caller then owns the converter.
HRESULT CColorSpaceConverter::Create(eVIDEOFORMAT source, eVIDEOFORMAT destination, BOOL resize,
                                     CColorSpaceConverter** out)
{
    if (!out) {
        return E_POINTER;
    }
    // -1 marks a level not yet detected; the result is global and later converters reuse it.
    if (g_nConverterCpuLevel == -1) {
        g_nConverterCpuLevel = GetCpuFeatureLevel();
    }
    // `second` stays negative for a route of one conversion. `side` places the resize: 0 before
    // the first conversion, 1 after it, 2 after the second.
    int first = -1, second = -1, side = -1;
    if (FindRoute(source, destination, resize, &first, &second, &side) != 0) {
        return S_FALSE;
    }
    auto* converter = new (std::nothrow) CColorSpaceConverter;
    if (!converter) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = converter->BuildChain(first, second, side);
    if (FAILED(hr)) {
        // BuildChain may fail with some steps already added; the destructor frees those.
        delete converter;
        return hr;
    }
    *out = converter;
    return S_OK;
}

CColorSpaceConverter::~CColorSpaceConverter()
{
    for (int i = 0; i < m_nTransformCount; ++i) {
        delete steps[i];
    }
}

// NOLINTNEXTLINE(readability-non-const-parameter): written through PICTURE_TARGET, which the check overlooks
HRESULT CColorSpaceConverter::Convert(const BYTE* source, BYTE* destination, int width, int height,
                                      int sourcePitch, int sourcePlaneHeight, int destinationWidth,
                                      int destinationHeight, int destinationPitch, int destinationPlaneHeight)
{
    // `picture` starts as the caller's source and is the state that steps may change for their
    // successors, while `target` stays constant.
    PICTURE_STATE picture{source, width, height, sourcePitch, sourcePlaneHeight};
    const PICTURE_TARGET target{destination, destinationWidth, destinationHeight, destinationPitch,
                                destinationPlaneHeight};
    for (int i = 0; i < m_nTransformCount; ++i) {
        // The first argument tells a step whether others follow: in a chain of three it is true,
        // true, false.
        const HRESULT hr = steps[i]->Run(i < m_nTransformCount - 1, picture, target);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// Appends a blank step. The chain owns it from then on, so a caller whose later setup fails must
// not delete it.
HRESULT CColorSpaceConverter::AddTransform(CTransform** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (m_nTransformCount >= MAX_OPERATION_COUNT) {
        TracePrintf(
            "\nCColorSpaceConverter::AddTransform: m_nTransformCount(%d) >= MAX_OPERATION_COUNT. Return "
            "NULL2",
            m_nTransformCount);
        return KVMM_E_TOO_MANY_CONVERSIONS;
    }
    auto* step = new (std::nothrow) CTransform;
    if (!step) {
        TracePrintf("\nCColorSpaceConverter::AddTransform: MY_NEW(CTransform) returned NULL",
                    m_nTransformCount);
        return E_OUTOFMEMORY;
    }
    steps[m_nTransformCount++] = step;
    *out = step;
    return S_OK;
}

// `row` must be a valid index into the conversion table; it is not checked here.
HRESULT CColorSpaceConverter::AddConversion(int row)
{
    CTransform* step = nullptr;
    const HRESULT hr = AddTransform(&step);
    if (FAILED(hr)) {
        return hr;
    }
    const CONVERSION_ENTRY& entry = g_ConversionTable[row];
    return step->SetConversion(entry.kernel, static_cast<eVIDEOFORMAT>(entry.source),
                               static_cast<eVIDEOFORMAT>(entry.destination));
}

HRESULT CColorSpaceConverter::AddResize(eVIDEOFORMAT format)
{
    CTransform* step = nullptr;
    const HRESULT hr = AddTransform(&step);
    return FAILED(hr) ? hr : step->SetResize(format);
}

// The resize works in the format that the picture has at its place in the chain. With two rows,
// side 0 gives resize, first, second; side 1 gives first, resize, second; side 2 gives first,
// second, resize. On failure the steps added so far remain for Create to delete.
HRESULT CColorSpaceConverter::BuildChain(int firstRow, int secondRow, int resizeSide)
{
    const CONVERSION_ENTRY& first = g_ConversionTable[firstRow];
    HRESULT hr = S_OK;
    if (resizeSide == 0) {
        hr = AddResize(static_cast<eVIDEOFORMAT>(first.source));
    }
    if (SUCCEEDED(hr)) {
        hr = AddConversion(firstRow);
    }
    if (SUCCEEDED(hr) && resizeSide == 1) {
        hr = AddResize(static_cast<eVIDEOFORMAT>(first.destination));
    }
    if (SUCCEEDED(hr) && secondRow >= 0) {
        hr = AddConversion(secondRow);
        if (SUCCEEDED(hr) && resizeSide == 2) {
            hr = AddResize(static_cast<eVIDEOFORMAT>(g_ConversionTable[secondRow].destination));
        }
    }
    if (FAILED(hr)) {
        return hr;
    }
    RemoveIdentityStep();
    return S_OK;
}

// With two steps or more, the first conversion from a format to itself only copies: it goes.
void CColorSpaceConverter::RemoveIdentityStep()
{
    // A lone conversion to the same format has to stay: it is what brings the picture to the
    // destination.
    if (m_nTransformCount < 2) {
        return;
    }
    for (int i = 0; i < m_nTransformCount; ++i) {
        if (steps[i]->m_nKind == TRANSFORM_CONVERT && steps[i]->m_eSrcFormat == steps[i]->m_eDstFormat) {
            delete steps[i];
            // Closes the gap, since the other methods expect the live steps to be contiguous.
            for (int j = i + 1; j < m_nTransformCount; ++j) {
                steps[j - 1] = steps[j];
            }
            steps[--m_nTransformCount] = nullptr;
            return;
        }
    }
}

// Takes one step out and puts it back at `to`, shifting those between by one place. At most one of
// the loops runs: moving 3 to 1 in A B C D gives A D B C.
HRESULT CColorSpaceConverter::MoveTransform(int from, int to)
{
    if (from < 0 || from >= m_nTransformCount || to < 0 || to >= m_nTransformCount) {
        return E_INVALIDARG;
    }
    CTransform* moved = steps[from];
    for (int i = from; i < to; ++i) {
        steps[i] = steps[i + 1];
    }
    for (int i = from; i > to; --i) {
        steps[i] = steps[i - 1];
    }
    steps[to] = moved;
    return S_OK;
}

// The first step of the kind among steps 0 and 1 that exist.
CTransform* CColorSpaceConverter::FindStep(int kind, int* index)
{
    for (int i = 0; i < 2 && i < m_nTransformCount; ++i) {
        if (steps[i]->m_nKind == kind) {
            if (index) {
                *index = i;
            }
            return steps[i];
        }
    }
    return nullptr;
}

// Null when neither of the first two steps converts, as when only a resize is left after
// RemoveIdentityStep.
CTransform* CColorSpaceConverter::GetConversionStep()
{
    return FindStep(TRANSFORM_CONVERT, nullptr);
}

CTransform* CColorSpaceConverter::GetResizeStep(int* index)
{
    return FindStep(TRANSFORM_RESIZE, index);
}

namespace {

// The formats that the video-format index calls planar.
bool IsPlanar(eVIDEOFORMAT format)
{
    BOOL planar = FALSE;
    return SUCCEEDED(GetVideoFormatBits(format, nullptr, nullptr, &planar)) && planar;
}

}  // namespace

// Takes the size of the inner picture. A resize in a format that is not planar carries the
// letterbox itself; a planar one is set to the inner size and followed by a separate letterbox
// step; without a resize the letterbox goes to the end of the chain.
HRESULT CColorSpaceConverter::AddLetterbox(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return E_INVALIDARG;
    }
    // A resize step wherever it stands.
    int at = -1;
    // Searches the whole chain, unlike GetResizeStep, because a resize on side 2 can be the third
    // step.
    for (int i = 0; i < m_nTransformCount && at < 0; ++i) {
        if (steps[i]->m_nKind == TRANSFORM_RESIZE) {
            at = i;
        }
    }
    if (at >= 0 && !IsPlanar(steps[at]->m_eSrcFormat)) {
        steps[at]->m_nLetterboxWidth = width;
        steps[at]->m_nLetterboxHeight = height;
        return S_OK;
    }
    if (at >= 0) {
        // The resize fills the inner picture and rounds it to the format's granularity; so does the
        // letterbox.
        int gx = 1, gy = 1;
        GetVideoFormatGranularity(steps[at]->m_eSrcFormat, &gx, &gy);
        steps[at]->m_nResizeWidth = width;
        steps[at]->m_nResizeHeight = height;
        width = RoundToGranularity(width, gx);
        height = RoundToGranularity(height, gy);
    }
    CTransform* step = nullptr;
    const HRESULT hr = AddTransform(&step);
    if (FAILED(hr)) {
        return hr;
    }
    // The new step was appended last and is counted already. For resize, convert with `at` = 0, it
    // moves from 2 to 1 and gives resize, letterbox, convert.
    const int index = at >= 0 ? at + 1 : m_nTransformCount - 1;
    MoveTransform(m_nTransformCount - 1, index);
    step->m_nKind = TRANSFORM_LETTERBOX;
    if (index > 0) {
        const CTransform* before = steps[index - 1];
        // Only a conversion changes the format; after any other step the picture still has that
        // step's source format.
        step->m_eSrcFormat =
            before->m_nKind == TRANSFORM_CONVERT ? before->m_eDstFormat : before->m_eSrcFormat;
    }
    // A same-format conversion that was kept because it stood alone can go now that the letterbox
    // follows it. This must come after the format was read from the step before, which may be the
    // one deleted here.
    RemoveIdentityStep();
    step->m_nLetterboxWidth = width;
    step->m_nLetterboxHeight = height;
    return S_OK;
}

// Copies the entries, so the caller keeps its array. The copy has 256 entries whatever the count:
// with 16 given, the other 240 are zero. A count of 0 allows a null pointer and gives a palette of
// zeros.
HRESULT CColorSpaceConverter::SetPalette(const RGBQUAD* entries, int count)
{
    if (count > 256 || count < 0) {
        return E_INVALIDARG;
    }
    if (!entries && count > 0) {
        return E_POINTER;
    }
    CTransform* step = GetConversionStep();
    if (!step) {
        return E_UNEXPECTED;
    }
    // The old parameters go before the new ones are allocated, so after E_OUTOFMEMORY the step has
    // neither.
    EmptyConvertParams(&step->m_Params);
    auto* palette = static_cast<RGBQUAD*>(calloc(256, sizeof(RGBQUAD)));
    if (!palette) {
        return E_OUTOFMEMORY;
    }
    if (count > 0) {
        memcpy(palette, entries, count * sizeof(RGBQUAD));
    }
    step->m_Params.kind = CONVERT_PARAMS_PALETTE;
    step->m_Params.data = palette;
    return S_OK;
}

namespace {

// A copy of a grey window table of the full size, zeros after a short one; a header too short to hold the
// window gets the default window.
BYTE* CopyGreyWindowTable(const BYTE* table, int size)
{
    auto* copy = static_cast<GREY_WINDOW_TABLE*>(calloc(1, sizeof(GREY_WINDOW_TABLE)));
    if (!copy) {
        return nullptr;
    }
    // The clamp bounds the copy: a negative size copies nothing, and bytes beyond the full table
    // are ignored.
    memcpy(copy, table, static_cast<size_t>(std::clamp(size, 0, GREY_WINDOW_TABLE_SIZE)));
    // Tests the copy, not the input: after an empty table headerSize is zero, so the default
    // window applies.
    if (copy->header.headerSize < 48) {
        copy->header.windowLowBit = 0;
        copy->header.windowHighBit = -1;
    }
    return reinterpret_cast<BYTE*>(copy);
}

}  // namespace

// The first table is required, the second optional. Both are copied, and the step's parameters
// then hold the pair.
HRESULT CColorSpaceConverter::SetPaletteTables(const BYTE* first, int firstSize, const BYTE* second,
                                               int secondSize)
{
    if (!first) {
        return E_INVALIDARG;
    }
    CTransform* step = GetConversionStep();
    if (!step) {
        return E_UNEXPECTED;
    }
    EmptyConvertParams(&step->m_Params);
    auto* pair = static_cast<CONVERT_TABLE_PAIR*>(calloc(1, sizeof(CONVERT_TABLE_PAIR)));
    if (!pair) {
        return E_OUTOFMEMORY;
    }
    pair->first = CopyGreyWindowTable(first, firstSize);
    if (second) {
        pair->second = CopyGreyWindowTable(second, secondSize);
    }
    // A null second table is a failure only if one was asked for. Since calloc cleared the pair
    // and free accepts null, one cleanup covers every case.
    if (!pair->first || (second && !pair->second)) {
        free(pair->first);
        free(pair->second);
        free(pair);
        return E_OUTOFMEMORY;
    }
    step->m_Params.kind = CONVERT_PARAMS_TABLES;
    step->m_Params.data = pair;
    return S_OK;
}
