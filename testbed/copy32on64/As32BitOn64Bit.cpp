// Linked into the test copy of the program only: from its start-up on, the platform query says
// "a 32-bit program on 64-bit Windows", so that an x86_64 build hands its installs over as the
// i686 program does where no 32-bit code runs. Never shipped, never packed.
#include "foundation/system/ProcessBitness.h"

namespace {

BOOL AnswerAs32BitOn64Bit()
{
    return TRUE;
}

// Set while the program's statics are built, before its entry point runs.
const PROCESS_BITNESS_QUERY g_pfnReal = SetProcessBitnessQuery(AnswerAs32BitOn64Bit);

} // namespace
