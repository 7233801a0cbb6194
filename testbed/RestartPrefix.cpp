// The restart prefix's restart and the victim that holds a file open.
#include "testbed/RestartPrefix.h"

#include "testbed/TestBed.h"
#include "testbed/ToolStandIns.h"

namespace testbed {

const char* const RESTART_PREFIX = "win64-win10.reboot";

bool RestartPrefix()
{
    return RunProgram("\"" + NativeSystemFolder() + "\\wineboot.exe\" -r", 120000) == 0;
}

bool HoldFileOpen(RunningProgram& holder, const std::string& exeFolder, const std::string& path)
{
    // No blank in the path: the holder takes it unquoted.
    std::string exe = exeFolder + "\\Holder.exe";
    if (!FileExists(exe) && !CopyTestProgram("Victim.exe", exe))
        return false;
    return holder.Start(exe, "-hold " + path + " -share NONE -sleep 60000");
}

void ReleaseHeldFile(RunningProgram& holder)
{
    TerminateProcess(holder.Process(), 0);
    holder.WaitForExit(10000);
}

} // namespace testbed
