// The process-bitness stand-in: a static entry that answers what the current object says.
#include "testbed/FakeProcessBitness.h"

namespace testbed {

bool FakeProcessBitness::s_bAnswer = false;

FakeProcessBitness::FakeProcessBitness(bool b32BitOn64Bit)
{
    s_bAnswer = b32BitOn64Bit;
    m_pfnSaved = SetProcessBitnessQuery(Answer);
}

FakeProcessBitness::~FakeProcessBitness()
{
    SetProcessBitnessQuery(m_pfnSaved);
}

BOOL FakeProcessBitness::Answer()
{
    return s_bAnswer ? TRUE : FALSE;
}

} // namespace testbed
