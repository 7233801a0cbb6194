// Removing the driver packages and files kept for a rollback, when the package asks for it.
#include "setupfile/engine/KINIFile.h"

#include "device/difx/CDIFxUninstall.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"

#include <cstring>

namespace {

#define SECTION_YORSETUPCFG "YORSetupCfg"

} // namespace

// Nothing is removed unless the INI file opens and the first value of its "Rollback" key is
// exactly "0"; a missing key, a failed read or text such as "00" ends the method at once.
void KINIFile::DeleteRollbackFiles(LPCSTR pszINIFileName)
{
    LOG_SCOPE("KINIFile::DeleteRollbackFiles : pszINIFileName = %s", pszINIFileName);
    CInf inf;
    char szRollback[INF_FIELD_SIZE] = {};
    if (!inf.Initialize(pszINIFileName, TRUE) ||
        !inf.GetKeyValueEx(SECTION_YORSETUPCFG, ROLLBACK_KEY, szRollback, 1, FALSE) ||
        strcmp(szRollback, ROLLBACK_REMOVE_VALUE) != 0) {
        return;
    }
    _log.Line("OK..");

    CDevNode device;
    CString csINFPath;
    // Without setup parameters, a found device or a current "InfPath" the package loop is skipped;
    // the file clean-up at the end still runs.
    if (m_pSetupParms != NULL && device.FindDevice(m_pSetupParms->csPNPIDFromRQI, TRUE, TRUE, NULL) &&
        device.GetDevRegValueString(DRIVER_KEY_INF_PATH, csINFPath) != 0) {
        _log.Line("csINFPath = %s", csINFPath.GetString());
        char szWindows[MAX_PATH] = {};
        GetWindowsDirectoryA(szWindows, MAX_PATH);
        const CString csDifxLibrary = CString(szWindows) + DIFX_LIBRARY_IN_WINDOWS;
        CDIFxUninstall uninstall(m_pSetupParms);
        for (int i = 0; i < DRIVER_KEY_OLD_INF_PATHS; ++i) {
            CString csRegValue;
            csRegValue.Format(DRIVER_KEY_INF_PATH "%d", i);
            _log.Line("csRegValue = %s", csRegValue.GetString());
            CString csINFPathX;
            // Gaps in the numbering are allowed: with only "InfPath0" and "InfPath3" written, the
            // loop still reaches 3.
            if (device.GetDevRegValueString(csRegValue, csINFPathX) == 0) {
                continue;
            }
            _log.Line("csINFPathX = %s", csINFPathX.GetString());
            // The package in use must stay: with "InfPath" as "oem5.inf", an entry "OEM5.INF" is
            // kept, while "oem3.inf" leaves the driver store.
            if (csINFPathX.CompareNoCase(csINFPath) != 0) {
                BOOL bReboot = FALSE;
                uninstall.DeleteDriverStore(csDifxLibrary, csINFPathX, &bReboot);
            }
        }
    }
    CFileUtils().DeleteRollbackFilesUsingYORSrv2();
}
