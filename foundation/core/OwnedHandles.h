// Owners for the kernel, find and library handles that the foundation opens, so that each is closed
// on every way out of the function that opened it.
#pragma once

#include <windows.h>

template <typename Traits>
class COwnedHandle {
public:
    using HandleType = typename Traits::HandleType;

    COwnedHandle() noexcept : m_h(Traits::Invalid()) {}
    explicit COwnedHandle(HandleType h) noexcept : m_h(h) {}
    ~COwnedHandle() { Reset(); }
    COwnedHandle(const COwnedHandle&) = delete;
    COwnedHandle& operator=(const COwnedHandle&) = delete;

    HandleType Get() const { return m_h; }
    BOOL IsValid() const { return Traits::IsValid(m_h) ? TRUE : FALSE; }

    // Closes what is held and takes the new handle.
    void Reset(HandleType h = Traits::Invalid())
    {
        if (Traits::IsValid(m_h))
            Traits::Close(m_h);
        m_h = h;
    }

    // Hands the handle over to the caller, who closes it from now on.
    HandleType Release()
    {
        HandleType h = m_h;
        m_h = Traits::Invalid();
        return h;
    }

private:
    HandleType m_h;
};

struct KernelHandleTraits {
    using HandleType = HANDLE;
    static HANDLE Invalid() { return NULL; }
    // Creation calls answer NULL or INVALID_HANDLE_VALUE on failure, depending on the call.
    static bool IsValid(HANDLE h) { return h != NULL && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};

struct FindHandleTraits {
    using HandleType = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != NULL && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { FindClose(h); }
};

struct LibraryHandleTraits {
    using HandleType = HMODULE;
    static HMODULE Invalid() { return NULL; }
    static bool IsValid(HMODULE h) { return h != NULL; }
    static void Close(HMODULE h) { FreeLibrary(h); }
};

struct LocalMemoryTraits {
    using HandleType = HLOCAL;
    static HLOCAL Invalid() { return NULL; }
    static bool IsValid(HLOCAL h) { return h != NULL; }
    static void Close(HLOCAL h) { LocalFree(h); }
};

struct SidTraits {
    using HandleType = PSID;
    static PSID Invalid() { return NULL; }
    static bool IsValid(PSID p) { return p != NULL; }
    static void Close(PSID p) { FreeSid(p); }
};

using CKernelHandle = COwnedHandle<KernelHandleTraits>;
using CFindHandle = COwnedHandle<FindHandleTraits>;
using CLibraryHandle = COwnedHandle<LibraryHandleTraits>;
// Memory the system hands out with LocalAlloc (security descriptors and the like).
using CLocalMemory = COwnedHandle<LocalMemoryTraits>;
// A security identifier from AllocateAndInitializeSid.
using CSidHandle = COwnedHandle<SidTraits>;
