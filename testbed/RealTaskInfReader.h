// Hands the device layer's INF reader down to the foundation's scheduled task
// (foundation/task/TaskInfReader.h), as the program's loader does at start-up; the previous table
// comes back when the object goes.
#pragma once

#include "foundation/task/TaskInfReader.h"

namespace testbed {

class RealTaskInfReader {
public:
    RealTaskInfReader();
    ~RealTaskInfReader();
    RealTaskInfReader(const RealTaskInfReader&) = delete;
    RealTaskInfReader& operator=(const RealTaskInfReader&) = delete;

private:
    TASK_INF_READER_TABLE m_saved;
};

} // namespace testbed
