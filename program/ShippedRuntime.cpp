// What the shipped programs (Setup.exe and the helper programs it carries) take of the C++ runtime
// in place of the static library's own, for their size.
//
// The runtime demangles a type's name in one place only: the report that std::terminate writes to
// standard error for an exception nothing caught ("terminate called after throwing an instance of
// '<type>'", then its what()). The demangler, with the formatted printing it brings along, is about
// 50 KB of every program that links it, and each helper program Setup.exe carries again. The
// shipped programs run windowed or as services, with no standard error unless a caller hands them
// one; the report stays whole but names the type as the compiler does ("St13runtime_error").
//
// The definition must come before the static runtime on the link line: it is linked as an object
// of each program (cmake/ShippedRuntime.cmake), never from a library. A program that came to link
// the runtime's demangler for anything else would fail its link on the twice-defined name.
// It runs inside std::terminate: it neither logs nor allocates.
#include <cstddef>
#include <cxxabi.h>

namespace __cxxabiv1 {
extern "C" char* __cxa_demangle(const char*, char*, std::size_t*, int* pnStatus)
{
    // -2: "not a name under the mangling rules"; the report then writes the name as it stands.
    if (pnStatus != nullptr)
        *pnStatus = -2;
    return nullptr;
}
} // namespace __cxxabiv1
