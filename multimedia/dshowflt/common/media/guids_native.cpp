// On Linux no import library defines the SDK's media-type identifiers, so this file does, from the headers.
#include <windows.h>

#include <initguid.h>

#include <uuids.h>

extern "C" const GUID GUID_NULL = {};
