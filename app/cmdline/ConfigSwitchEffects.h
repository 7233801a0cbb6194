// The effects of the configuration switches that the switch table names (ConfigSwitchTable.cpp):
// each takes the application object, the line being parsed and, for an accepted switch, its value.
#pragma once

#include "framework/CString.h"

// Supplies the functions that rows of the switch table point to when setting bits or storing a
// text is not enough. The Apply functions run after the table's reader has taken a switch and its
// value off the line; the Read functions replace that reader and get only the line. Both
// signatures must match the two function pointer types of the table's header, and the line is
// passed by reference, so a function can change what later rows see.
class CSetupApp;

namespace config_switch {

void ApplyCalledByIS(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyProgBar(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyLangId(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyYORName(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyDisableDIFx(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyDetectUSB(CSetupApp& app, CString& csCmdLine, const CString& csValue);
// The EXTRACT_ALL and EXTRACT rows set the same EXTRACT_ONLY bit, so only the choice of function
// tells the two switches apart.
void ApplyExtractAll(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyExtract(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyDUninstaller(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyDQVAudioSvc(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyFriendlyName(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyInstallCert(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ReadClassType(CSetupApp& app, CString& csCmdLine);
void ReadBusType(CSetupApp& app, CString& csCmdLine);
void ReadDeviceId(CSetupApp& app, CString& csCmdLine);
void ApplyForMSIAppModeUninstall(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyMSIAppModeUninstall(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyTimeOut(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyForcePostRegRun(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyPreContFlag(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ReadPreInstall(CSetupApp& app, CString& csCmdLine);
// Serves both F2 and its alternative F3, and is not told which of them was given.
void ApplyISLogPath(CSetupApp& app, CString& csCmdLine, const CString& csValue);
// VNET3+ and VNET3 are flag rows, so the function itself stands for the requirement; only
// ApplyDotNet has a value to read.
void ApplyDotNet3OrNewer(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyDotNet3(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyDotNet(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyDirectX(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ReadOEMInfList(CSetupApp& app, CString& csCmdLine);
void ApplyPnpIdFromRQI(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyProcessList(CSetupApp& app, CString& csCmdLine, const CString& csValue);
// Called once per occurrence, as are the next two, so a later call must not discard what an
// earlier one stored.
void ApplyCloseAppByProcess(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyCloseAppByTitle(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyCloseAppByMonitorValue(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyReinstallUI(CSetupApp& app, CString& csCmdLine, const CString& csValue);
// Belongs to the nameless row just above L2, L1 and L, so it sees the line before those are cut.
void ReadDefaultLogging(CSetupApp& app, CString& csCmdLine);
void ApplyL2(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyISResultLog(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyLogCopy(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplyNotSilent(CSetupApp& app, CString& csCmdLine, const CString& csValue);
void ApplySilent(CSetupApp& app, CString& csCmdLine, const CString& csValue);

} // namespace config_switch
