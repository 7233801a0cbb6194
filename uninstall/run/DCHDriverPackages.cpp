// The DCH uninstall's separately installed driver packages: the OEM INFs that the INF install
// directive recorded under "VRDQ", removed by kind (neither bus file, the OED file, the bus file),
// then the OEM INFs with their PNFs and the record itself. A record acts only on an "oem<n>.inf"
// directly in the Windows INF folder: it is a value another program could have written.
#include "uninstall/run/CUninstall.h"

#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/launch/SpawnAppCodes.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/system/SystemTools.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "uninstall/run/DCHCompanionNames.h"
#include "uninstall/run/OemInfRecord.h"

namespace {

// The kinds in the order their packages go: what the buses carry last.
constexpr int DCH_PACKAGE_KIND_ORDER[] = {INF_AUDIO_BUS_NONE, INF_AUDIO_BUS_OED, INF_AUDIO_BUS_INTC};

BOOL Exists(const CString& csPath)
{
    return GetFileAttributesA(csPath.GetString()) != INVALID_FILE_ATTRIBUTES;
}

// The OEM INF and its PNF twin; a PNF still held after a moment is left for the restart. TRUE
// when the OEM INF is gone.
BOOL DeleteOemInfAndPnf(const CString& csInf, CLogScope& log)
{
    if (Exists(csInf))
        DeleteFileA(csInf.GetString());
    CString csPnf = csInf;
    csPnf.MakeUpper();
    csPnf.Replace(".INF", ".PNF");
    if (Exists(csPnf)) {
        DeleteFileA(csPnf.GetString());
        ClockSleep(DCH_FILE_RECHECK_MS);
        if (Exists(csPnf)) {
            log.Line("MoveFileEx(%s, MOVEFILE_DELAY_UNTIL_REBOOT) : %d", csPnf.GetString(),
                     MoveFileExA(csPnf.GetString(), NULL, MOVEFILE_DELAY_UNTIL_REBOOT));
        }
    }
    return !Exists(csInf);
}

} // namespace

void CUninstall::RemoveDCHUDevice(int eINFType, KRegValueList* pList)
{
    LOG_SCOPE("CUninstall::RemoveDCHUDevice : eINFType = %d", eINFType);
    for (KPOSITION pos = pList->GetHeadPosition(); pos != NULL;) {
        const CString csPath = pList->GetNext(pos)->ksData.GetText();
        if (!IsRecordedOemInfPath(csPath) || !Exists(csPath))
            continue;
        CInf inf;
        if (!inf.Initialize(csPath.GetString(), TRUE) || !inf.HasIntelAudioBusFile(eINFType))
            continue;
        _log.Line("csINFFileName = %s", csPath.GetString());
        BOOL bReboot = FALSE;
        _log.Line("UninstallViaDifxApi = %d", m_DIFxUninstall.UninstallViaDifxApi(csPath.GetString(), &bReboot));
        CString csName = csPath.Mid(csPath.ReverseFind('\\') + 1);
        csName.Trim();
        CString csTool;
        if (!GetSystemToolPath(DCH_PNPUTIL_TOOL, csTool)) {
            _log.Failure("the system folder cannot be read: pnputil.exe not run");
            continue;
        }
        const DWORD dwSpawn = CFileUtils().SpawnApp(csTool.GetString(), (DCH_PNPUTIL_DELETE + csName).GetString(), TRUE,
                                                    FALSE, DCH_COMMAND_WAIT_MS / 2, SPAWNAPP_SHOW_HIDDEN, 0);
        if (dwSpawn & SPAWNAPP_STARTED)
            _log.Line("SpawnApp = 1");
    }
}

void CUninstall::RemoveDCHUDriverPackages()
{
    LOG_SCOPE("CUninstall::RemoveDCHUDriverPackages");
    CRegistryKey key(HKEY_LOCAL_MACHINE, INSTALL_INF_RECORD_VIEW);
    KRegValueList values;
    if (key.EnumValues(INSTALL_INF_OEM_RECORD_KEY, &values) != 0) {
        for (int eINFType : DCH_PACKAGE_KIND_ORDER)
            RemoveDCHUDevice(eINFType, &values);
        ClockSleep(DCH_SETTLE_MS);
        for (KPOSITION pos = values.GetHeadPosition(); pos != NULL;) {
            const KRegValue& value = *values.GetNext(pos);
            const CString csPath = value.ksData.GetText();
            if (!IsRecordedOemInfPath(csPath)) {
                _log.Failure("not an OEM INF of the INF folder, left alone : %s", csPath.GetString());
                continue;
            }
            // The record of a package that is still there is kept for a later attempt.
            if (DeleteOemInfAndPnf(csPath, _log))
                key.DeleteValue(INSTALL_INF_OEM_RECORD_KEY, value.ksName.GetText());
        }
    }
    if (key.IsKeyPresent(INSTALL_INF_OEM_RECORD_KEY) && key.IsKeyEmpty(INSTALL_INF_OEM_RECORD_KEY))
        key.DeleteKeyTree(INSTALL_INF_OEM_RECORD_KEY, FALSE, FALSE, TRUE);
    if (key.IsKeyPresent(INSTALL_INF_OEM_PARENT_KEY) && key.IsKeyEmpty(INSTALL_INF_OEM_PARENT_KEY))
        key.DeleteKeyTree(INSTALL_INF_OEM_PARENT_KEY, FALSE, FALSE, TRUE);
}
