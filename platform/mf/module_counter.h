// The module's count of live objects and server locks, which decides whether the library may be unloaded,
// and the base class of every object that counts in it. Any thread may change it.
#pragma once

#include <windows.h>

namespace MediaFoundationSamples {

void LockModule();
void UnlockModule();
LONG GetModuleLockCount();

// Counts in the module counter from construction to destruction; a class that a host can create derives
// from it first, so that the count rises before the rest of the object is built.
class BaseObject {
public:
    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;

protected:
    BaseObject() { LockModule(); }
    ~BaseObject() { UnlockModule(); }
};

}  // namespace MediaFoundationSamples
