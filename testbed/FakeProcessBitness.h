// A stand-in answer to "is this program a 32-bit process on 64-bit Windows", so that tests reach
// the hand-over to the 64-bit installer and the in-process road on any prefix. The previous query
// comes back when the object goes.
#pragma once

#include "foundation/system/ProcessBitness.h"

namespace testbed {

class FakeProcessBitness {
public:
    explicit FakeProcessBitness(bool b32BitOn64Bit);
    ~FakeProcessBitness();
    FakeProcessBitness(const FakeProcessBitness&) = delete;
    FakeProcessBitness& operator=(const FakeProcessBitness&) = delete;

private:
    static BOOL Answer();
    PROCESS_BITNESS_QUERY m_pfnSaved;
    static bool s_bAnswer;
};

} // namespace testbed
