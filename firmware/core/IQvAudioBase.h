// The root of the library's interfaces: lookup by name and reference counting.
#pragma once

#include <windows.h>

class IQvAudioBase {
public:
    // The interface of that name (compared without regard to case) with one more reference, or null.
    virtual void* QueryInterface(const char* name) = 0;
    virtual LONG AddRef() = 0;
    // At 0 the object destroys itself; returns the count.
    virtual LONG Release() = 0;

protected:
    virtual ~IQvAudioBase() {}
};
