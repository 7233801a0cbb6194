// The device-list collection and its install decisions: which of the package's devices the run
// installs, the version rules, what happens when no device is present, and the hand-over to
// another location's installer.
#include "install/prepare/CPrepareInstall.h"

#include "foundation/log/LogScope.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/ProcessBitness.h"
#include "install/devices/PresentDevices.h"
#include "install/engine/InstallAppServices.h"
#include "setupfile/facade/CINIFile.h"

namespace {

#define PRE_SWITCH "PRE"
#define PRE_CONT_FLAG_SWITCH "PRE_CONT_FLAG"
#define UBI_SWITCH_TEXT " -UBI"
#define DOWNGRADE_NOTICE_FORMAT                                                                                     \
    "\n\n     Driver downgrade not allowed.\n\n     Current driver version %s.\n     Attempted to install driver " \
    "version %s.\n"

// The upgrade workaround: very old installed HD Audio drivers take a new major version only
// through the "UBI" install.
constexpr DWORD UPGRADE_WA_MAX_CURRENT_MAJOR = 4;
constexpr DWORD UPGRADE_WA_MIN_PACKAGE_MAJOR = 8;

// A range test: it holds only while the pre-install modes from PREINSTALL_NORMAL to
// PREINSTALL_FORCED_CONTINUED keep their order, with no foreign value between them.
BOOL IsPreInstallMode(DWORD ePreInstallMode)
{
    return ePreInstallMode >= PREINSTALL_NORMAL && ePreInstallMode <= PREINSTALL_FORCED_CONTINUED;
}

// The position of the next "<c>PRE" switch (c is '-' or '/') from nStart: the name ends there
// (end, blank, "=", ","), so that "PRE_CONT_FLAG" or "PREINSTALL..." are not taken for it.
int FindPreSwitch(const CString& csLine, char chLead, int nStart)
{
    const CString csSwitch = CString(chLead) + PRE_SWITCH;
    // Goes on one character past a rejected hit, so a real "-PRE" after a "-PREINSTALL" is still
    // found.
    for (int nPos = csLine.Find(csSwitch.GetString(), nStart); nPos >= 0;
         nPos = csLine.Find(csSwitch.GetString(), nPos + 1)) {
        const int nEnd = nPos + csSwitch.GetLength();
        if (nEnd >= csLine.GetLength() || csLine[nEnd] == ' ' || csLine[nEnd] == '=' || csLine[nEnd] == ',') {
            return nPos;
        }
    }
    return -1;
}

// Makes the command line carry the continuation switch of a pre-install: each "-PRE" switch (or,
// without one, each "/PRE") becomes "PRE_CONT_FLAG" with the same value; a line without either
// gets " -PRE_CONT_FLAG", unless it carries that switch already.
void SetPreInstallContinuation(CString& csCmdLine)
{
    for (char chLead : {'-', '/'}) {
        BOOL bReplaced = FALSE;
        for (int nPos = FindPreSwitch(csCmdLine, chLead, 0); nPos >= 0; nPos = FindPreSwitch(csCmdLine, chLead, nPos + 1)) {
            // Inserts only the tail that follows PRE, so the value keeps its place: in "-PRE=1"
            // the tail goes in at 0 + 1 + 3 = 4 and gives "-PRE_CONT_FLAG=1". The search then goes
            // on past this switch, whose name no longer ends after PRE.
            csCmdLine.Insert(nPos + 1 + (int)strlen(PRE_SWITCH), PRE_CONT_FLAG_SWITCH + strlen(PRE_SWITCH));
            bReplaced = TRUE;
        }
        if (bReplaced) {
            return;
        }
    }
    // The upper-case copy finds the switch in whatever case it was typed; csCmdLine itself keeps
    // its spelling.
    CString csUpper(csCmdLine);
    csUpper.MakeUpper();
    if (csUpper.Find("-" PRE_CONT_FLAG_SWITCH) < 0 && csUpper.Find("/" PRE_CONT_FLAG_SWITCH) < 0) {
        csCmdLine += " -" PRE_CONT_FLAG_SWITCH;
    }
}

BOOL IsHDAudioBus(const CString& csBusType)
{
    return csBusType.CompareNoCase("HDAUDIO") == 0 || csBusType.CompareNoCase("INTELAUDIO") == 0;
}

} // namespace

CPrepareInstall::CPrepareInstall() = default;

CPrepareInstall::~CPrepareInstall() = default;

// A device whose provider cannot be read gives FALSE, the same as one with the in-box driver.
// ApplyVersionRules therefore refuses nothing on account of either.
BOOL CPrepareInstall::HasNonInboxProvider(const _DEVICE_DATA& device)
{
    CString csProvider;
    return PresentDevices().GetProviderName(PresentDevices().Find(device.csDeviceID), csProvider) &&
           csProvider.CompareNoCase(INBOX_DRIVER_PROVIDER) != 0;
}

// Returns FALSE when a version check refuses the package, with the reason in nRetVal. One refused
// device is enough to refuse the whole list, so both checks stop at the first. m_pSetupParms must
// be set beforehand.
BOOL CPrepareInstall::ApplyVersionRules(DEVICE_DATA_LIST* pDevices)
{
    LOG_SCOPE("CPrepareInstall::ApplyVersionRules");
    SETUP_PARMS* sp = m_pSetupParms;
    BOOL bRetVal = TRUE;
    for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& device = pDevices->GetNext(pos);
        // Both limits are inclusive: installed 4.x with package 8.x qualifies, while 5.x with 8.x
        // or 4.x with 7.x does not.
        if (device.csClassType.CompareNoCase("MEDIA") == 0 && IsHDAudioBus(device.csBusType) &&
            device.CurrentDriverVer.dwVersion[0] <= UPGRADE_WA_MAX_CURRENT_MAJOR &&
            device.DriverVer.dwVersion[0] >= UPGRADE_WA_MIN_PACKAGE_MAJOR) {
            sp->dwSetupConfig |= CFG_UBI;
            sp->csCmdLine += UBI_SWITCH_TEXT;
            _log.Line("Upgrade WA: CurrentDriverVer = %lu, DriverVer = %lu",
                      (unsigned long)DriverVersionLogNumber(device.CurrentDriverVer.dwVersion),
                      (unsigned long)DriverVersionLogNumber(device.DriverVer.dwVersion));
        }
    }
    const BOOL bUpdatePackage = (sp->dwMode & MUP_MODE) != 0;
    if ((sp->dwSetupConfig & CFG_DDG) != 0) {
        for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL;) {
            _DEVICE_DATA device = pDevices->GetNext(pos);
            const int nOrder = CompareDriverVersions(device.CurrentDriverVer.dwVersion, device.DriverVer.dwVersion);
            if (!(bUpdatePackage ? nOrder >= 0 : nOrder > 0) || !HasNonInboxProvider(device)) {
                continue;
            }
            sp->nRetVal |= bUpdatePackage ? RETVAL_MUP_DOWNGRADE_REFUSED : RETVAL_DOWNGRADE_REFUSED;
            sp->csDowngradeNotice.Format(DOWNGRADE_NOTICE_FORMAT, device.CurrentDriverVer.VersionToString(),
                                         device.DriverVer.VersionToString());
            bRetVal = FALSE;
            _log.Line("Failure. Attempting to install non-newer driver");
            _log.Line("Current = %lu, Upgrade = %lu", (unsigned long)DriverVersionLogNumber(device.CurrentDriverVer.dwVersion),
                      (unsigned long)DriverVersionLogNumber(device.DriverVer.dwVersion));
            break;
        }
    }
    if ((sp->dwSetupConfig & CFG_DSVI) != 0) {
        for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL;) {
            const _DEVICE_DATA& device = pDevices->GetNext(pos);
            if (CompareDriverVersions(device.CurrentDriverVer.dwVersion, device.DriverVer.dwVersion) != 0 ||
                !HasNonInboxProvider(device)) {
                continue;
            }
            // Assigned rather than or-ed, so this code replaces the bits set so far, those of the
            // downgrade check included.
            sp->nRetVal = RETVAL_NOT_NEWER;
            bRetVal = FALSE;
            _log.Line("Failure. Attempting to install non-newer driver");
            _log.Line("Current = %lu, Upgrade = %lu", (unsigned long)DriverVersionLogNumber(device.CurrentDriverVer.dwVersion),
                      (unsigned long)DriverVersionLogNumber(device.DriverVer.dwVersion));
            break;
        }
    }
    _log.Exit("CPrepareInstall::ApplyVersionRules : bRetVal = %d", bRetVal);
    return bRetVal;
}

void CPrepareInstall::DecideHandOver(DEVICE_DATA_LIST* pDevices)
{
    LOG_SCOPE("CPrepareInstall::DecideHandOver");
    CString csReference(m_pSetupParms->szSetupSrcDir);
    csReference = csReference.Left(csReference.ReverseFind('\\') < 0 ? csReference.GetLength() : csReference.ReverseFind('\\'));
    for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL;) {
        const _DEVICE_DATA& device = pDevices->GetNext(pos);
        // Two things are needed for a hand-over: the device's package lies elsewhere, and that
        // place has an installer. One such device sets the mode for the whole run.
        if (device.csInstallPath.CompareNoCase(csReference) != 0 && device.csInstallPathExe != DEVICE_DATA_NO_FILE) {
            _log.Line("%s is installed by %s", device.csBusTypeAndDeviceID.GetString(), device.csInstallPathExe.GetString());
            m_pSetupParms->dwMode |= INSTALL_INSTALL_PATH_MODE;
        }
    }
    // A 32-bit program cannot install drivers on 64-bit Windows.
    if (Is32BitProcessOn64BitWindows()) {
        m_pSetupParms->dwMode |= INSTALL_INSTALL_PATH_MODE;
    }
    _log.Exit("CPrepareInstall::DecideHandOver : dwMode = 0x%lx", (unsigned long)m_pSetupParms->dwMode);
}

// Fills pDevices with what this run is to install and returns FALSE when a version is refused or
// the list ends up empty; nRetVal then carries the reason. The order matters: the version rules
// and the duplicate removal need the list complete, and the hand-over decision works on what they
// leave.
BOOL CPrepareInstall::CollectInstallDeviceInfo(INSTALL_PATH_LIST* pInstallPaths, SETUP_PARMS* pSetupParms,
                                               DEVICE_DATA_LIST* pDevices, DEVICE_DATA_LIST* pPossibleDevices,
                                               DEVICE_DATA_LIST* pMainInfDevices, const CString& csMainInfName)
{
    LOG_SCOPE("CPrepareInstall::CollectInstallDeviceInfo");
    // Set before anything else, because ApplyVersionRules, AreInstallCriteriaMet and
    // DecideHandOver read the member instead of taking a parameter.
    m_pSetupParms = pSetupParms;
    // One reading of the present devices serves the whole collection.
    CPresentDevicesScope reading(*this);
    BOOL bRetVal = TRUE;

    // The second call, with 0 instead of INSTALL_PATH_FROM_INI, is a fallback for when the first
    // returns FALSE; the main INF's devices follow the same pattern.
    if (!CollectPossibleDevices(pInstallPaths, INSTALL_PATH_FROM_INI, pPossibleDevices)) {
        CollectPossibleDevices(pInstallPaths, 0, pPossibleDevices);
    }
    if (!CollectMainINFDevices(pInstallPaths, INSTALL_PATH_FROM_INI, pMainInfDevices, csMainInfName)) {
        CollectMainINFDevices(pInstallPaths, 0, pMainInfDevices, csMainInfName);
    }
    if (pPossibleDevices->IsEmpty()) {
        TestForNonStandardDeviceINF(pInstallPaths, pDevices);
    } else {
        CheckDeviceInstallStatus(pSetupParms, FALSE, pPossibleDevices, pDevices, FALSE);
    }
    GetINFAssociatedFiles(pDevices);

    if (!pDevices->IsEmpty()) {
        // A post-restart run of a forced pre-install stays one: its install is what takes the Run
        // value away, which a plain install would leave to start the program at every log-on.
        if (pSetupParms->ePreInstallMode != PREINSTALL_FORCED_POST_REGRUN)
            pSetupParms->ePreInstallMode = PREINSTALL_NONE;
        CString csValue;
        TakeOptionalSwitch(pSetupParms->csCmdLine, PRE_SWITCH, csValue);
    } else {
        // No present device needs the driver, so a pre-install takes the package's whole list of
        // possible devices, under one common status.
        if (IsPreInstallMode(pSetupParms->ePreInstallMode) && !pPossibleDevices->IsEmpty()) {
            const DWORD dwStatus =
                IsDeviceUpgradingButUnplugged(pPossibleDevices) ? DEVICE_UNPLUGGED_UPGRADE : DEVICE_FRESH_PREINSTALL;
            for (POSITION pos = pPossibleDevices->GetHeadPosition(); pos != NULL;) {
                // Worked on as a copy, so the status set here does not reach pPossibleDevices,
                // which the USB branch below still uses.
                _DEVICE_DATA device = pPossibleDevices->GetNext(pos);
                device.SetupStatus = dwStatus;
                pDevices->AddTail(device);
            }
            SetPreInstallContinuation(pSetupParms->csCmdLine);
        }
        if ((pSetupParms->dwSetupConfig & DETECT_USB) != 0 && AreInstallCriteriaMet(pPossibleDevices)) {
            // Drops the pre-install records added above as well. If the user does not answer the
            // prompt with OK, the list stays empty and the run ends with the no-device code.
            pDevices->RemoveAll();
            if (ShowPlugInPrompt(pSetupParms, pPossibleDevices) == IDOK) {
                // The reading from before the prompt cannot hold a device plugged in since, so it
                // is dropped before each check.
                m_pPresentDevices.reset();
                if (CheckDeviceInstallStatus(pSetupParms, FALSE, pPossibleDevices, pDevices, FALSE) == 0) {
                    m_pPresentDevices.reset();
                    CheckDeviceInstallStatus(pSetupParms, TRUE, pPossibleDevices, pDevices, FALSE);
                }
                // The list has been rebuilt, so the files gathered earlier no longer belong to its
                // records.
                GetINFAssociatedFiles(pDevices);
            }
        }
    }

    if ((pSetupParms->dwMode & INSTALL_MODE) != 0 && !pDevices->IsEmpty() && !ApplyVersionRules(pDevices)) {
        // A refused version installs nothing.
        pDevices->RemoveAll();
        bRetVal = FALSE;
    }

    if (bRetVal) {
        if (IsPreInstallMode(pSetupParms->ePreInstallMode)) {
            _log.Line("Don't weed out dumplication HW PNP ids for PREINSTALL");
        } else {
            // Of two records of one device from different INF files, the first stays; the scan
            // starts again from the head after each removal.
            for (BOOL bRemoved = TRUE; bRemoved;) {
                bRemoved = FALSE;
                for (POSITION first = pDevices->GetHeadPosition(); first != NULL && !bRemoved;) {
                    const _DEVICE_DATA& kept = pDevices->GetNext(first);
                    // Starting at first, which GetNext has already moved on, compares each pair
                    // once and never a record with itself. With A/x.inf, A/y.inf, B/x.inf and
                    // A/z.inf the first pass removes A/y.inf, the second A/z.inf, and the third
                    // finds nothing.
                    for (POSITION second = first; second != NULL && !bRemoved;) {
                        const POSITION current = second;
                        const _DEVICE_DATA& other = pDevices->GetNext(second);
                        if (other.csDeviceID.CompareNoCase(kept.csDeviceID) == 0 &&
                            other.csEnumFileName.CompareNoCase(kept.csEnumFileName) != 0) {
                            _log.Line("Remove duplicate %s of %s", other.csDeviceID.GetString(),
                                      other.csEnumFileName.GetString());
                            pDevices->RemoveAt(current);
                            bRemoved = TRUE;
                        }
                    }
                }
            }
        }
        if (!pDevices->IsEmpty()) {
            DecideHandOver(pDevices);
        } else {
            // Or-ed in, so a code that AreInstallCriteriaMet stored stays beside it.
            pSetupParms->nRetVal |= (pSetupParms->dwMode & MUP_MODE) != 0 ? RETVAL_MUP_NO_DEVICE : RETVAL_NO_DEVICE;
            bRetVal = FALSE;
        }
    }

    // Called after a refusal too, so the update-package log can get its header whatever the
    // outcome.
    StartUpdatePackageLog(pDevices, pSetupParms);
    _log.Exit("CPrepareInstall :: CollectInstallDeviceInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}

BOOL CPrepareInstall::AreInstallCriteriaMet(DEVICE_DATA_LIST* pDevices)
{
    LOG_SCOPE("CPrepareInstall::AreInstallCriteriaMet");
    BOOL bRetVal = TRUE;
    CINIFile ini;
    // Stops at the first device that fails, whose code becomes nRetVal. An empty list passes.
    for (POSITION pos = pDevices->GetHeadPosition(); pos != NULL && bRetVal;) {
        const _DEVICE_DATA& device = pDevices->GetNext(pos);
        const DWORD dwCode = ini.IsInstallCriteriaMet(m_pSetupParms, device.csDeviceID, device.csInstallPath);
        if (dwCode != 0) {
            if (m_pSetupParms != NULL) {
                m_pSetupParms->nRetVal = dwCode;
            }
            bRetVal = FALSE;
        }
    }
    _log.Exit("CPrepareInstall::AreInstallCriteriaMet : bRetVal = %d", bRetVal);
    return bRetVal;
}
