// The common base of the framework's classes: a virtual destructor, so that objects can be
// deleted through a base pointer, and no copying, so that files and lists are never sliced.
#pragma once

class CObject {
public:
    virtual ~CObject() = default;

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    CObject() = default;
};
