// The scheduled task's table filled with the device layer's INF reader.
#include "testbed/RealTaskInfReader.h"

#include "device/inf/InfTaskReader.h"

namespace testbed {

RealTaskInfReader::RealTaskInfReader() : m_saved(GetTaskInfReader()) { HandTaskInfReaderDown(); }

RealTaskInfReader::~RealTaskInfReader() { GetTaskInfReader() = m_saved; }

} // namespace testbed
