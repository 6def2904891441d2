/*
 * Releases a parameter block with free, so its data must come from malloc; a pair's two tables go
 * before the pair itself.
 */
#include "colorconv/kernels/convert_func.h"

#include <cstdlib>

void EmptyConvertParams(CONVERT_PARAMS* params)
{
    if (params->kind == CONVERT_PARAMS_TABLES && params->data) {
        auto* pair = static_cast<CONVERT_TABLE_PAIR*>(params->data);
        free(pair->first);
        free(pair->second);
    }
    free(params->data);
    params->kind = CONVERT_PARAMS_EMPTY;
    params->data = nullptr;
}

int g_nConverterCpuLevel = -1;
