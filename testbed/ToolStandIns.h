// Stand-ins for system tools that Wine lacks (takeown.exe): the recording program ToolRecorder.exe
// copied into the prefix's native system folder under the tool's name, and the record of its runs.
#pragma once

#include "testbed/ReplacedTools.h"
#include "testbed/TestBed.h"

#include <string>
#include <vector>

namespace testbed {

// Puts ToolRecorder.exe into the native system folder as toolFile ("takeown.exe") unless a file
// of that name is there already (the prefix belongs to the test run). True when it is there.
bool InstallToolStandIn(const std::string& toolFile);

// While the object lives, the recorder as pnputil.exe only records "-f -d" and does not carry the
// deletion out (a pnputil that answers success and leaves the package).
class ScopedToolNoEffect {
public:
    ScopedToolNoEffect();
    ~ScopedToolNoEffect();
    ScopedToolNoEffect(const ScopedToolNoEffect&) = delete;
    ScopedToolNoEffect& operator=(const ScopedToolNoEffect&) = delete;
};

// While the object lives, the recorder as pnputil.exe also carries out "-i -a <INF>": the INF gets
// a store folder and its OEM copy, as the system's tool gives a driver package.
class ScopedPnpUtilAdditions {
public:
    ScopedPnpUtilAdditions();
    ~ScopedPnpUtilAdditions();
    ScopedPnpUtilAdditions(const ScopedPnpUtilAdditions&) = delete;
    ScopedPnpUtilAdditions& operator=(const ScopedPnpUtilAdditions&) = delete;
};

// While the object lives, every ToolRecorder run started by this process (or its children)
// appends its command line to a file of its own.
class ToolRecord {
public:
    explicit ToolRecord(const std::string& recordPath);
    ~ToolRecord();
    ToolRecord(const ToolRecord&) = delete;
    ToolRecord& operator=(const ToolRecord&) = delete;

    // The recorded command lines, in the order of the runs.
    std::vector<std::string> Lines() const;
    // From now on each run also copies the file its command line names after "/XML"; the copy of
    // run n (from 1) is at CopiedXml(n).
    void CopyXmlFiles();
    std::string CopiedXml(int nRun) const;
    // From now on each run also notes the device lists it finds saved under the HKLM key (64-bit
    // view); SavedLists() gives one "DeviceData=<ids> AllPosDeviceData=<ids>" line per run, each
    // list's csDeviceID values joined by ";".
    void RecordSavedLists(const std::string& key);
    std::vector<std::string> SavedLists() const;

private:
    static std::vector<std::string> LinesOf(const std::string& path);
    std::string m_path;
};

// While the object lives, the recorder's runs end with this exit code (one per run when
// "/"-separated: "1/0" fails the first run only).
class ScopedToolExit {
public:
    explicit ScopedToolExit(const char* pszCode);
    ~ScopedToolExit();
    ScopedToolExit(const ScopedToolExit&) = delete;
    ScopedToolExit& operator=(const ScopedToolExit&) = delete;
};

// While the object lives, the recorder's runs leave "HWRetVal" with this number under the HKLM key
// (64-bit view), as a child installer of this program does.
class ScopedToolHWRetVal {
public:
    ScopedToolHWRetVal(const std::string& key, unsigned long ulValue);
    // One number per run, "/"-separated ("1603/-/0"); "-" leaves nothing.
    ScopedToolHWRetVal(const std::string& key, const char* pszPerRun);
    ~ScopedToolHWRetVal();
    ScopedToolHWRetVal(const ScopedToolHWRetVal&) = delete;
    ScopedToolHWRetVal& operator=(const ScopedToolHWRetVal&) = delete;
};

// While the object lives, the recorder's runs hand an application install's result to their
// parent: "InstallAppStatus" and "RequiredDotNetVer" under HKLM "Software\Tlvr_Yor_Parms2"
// (64-bit view), which the object deletes when it goes.
class ScopedToolAppStatus {
public:
    ScopedToolAppStatus(unsigned long ulStatus, const std::string& requiredDotNet);
    ~ScopedToolAppStatus();
    ScopedToolAppStatus(const ScopedToolAppStatus&) = delete;
    ScopedToolAppStatus& operator=(const ScopedToolAppStatus&) = delete;
};

} // namespace testbed
