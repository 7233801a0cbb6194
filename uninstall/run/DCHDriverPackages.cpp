// The DCH uninstall's separately installed driver packages: the OEM INFs that the INF install
// directive recorded under "VRDQ", removed by kind (neither bus file, the OED file, the bus file),
// then the PNFs and record values of the packages that went (a package the store kept keeps its
// OEM INF and its value for a later attempt, and fails the run). A record acts only on an "oem<n>.inf"
// directly in the Windows INF folder: it is a value another program could have written; and only
// while the name shows the package the install recorded (OemInfRecord.h): another package under
// the name stays and the value goes; a value without identity (an earlier version's) acts only on
// the one published copy of the maker's package whose INF the directive's record names, else it
// stays with its package.
#include "uninstall/run/CUninstall.h"

#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "foundation/core/SystemClock.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/HeldFileWrites.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/setup/RetValBits.h"
#include "foundation/setup/SetupBits.h"
#include "framework/CStringList.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "uninstall/run/DCHCompanionNames.h"
#include "uninstall/run/InstallInfEntries.h"
#include "uninstall/run/OemInfRecord.h"
#include "uninstall/run/PnPUtilRemoval.h"

namespace {

// The kinds in the order their packages go: what the buses carry last.
constexpr int DCH_PACKAGE_KIND_ORDER[] = {INF_AUDIO_BUS_NONE, INF_AUDIO_BUS_OED, INF_AUDIO_BUS_INTC};

BOOL Exists(const CString& csPath)
{
    return GetFileAttributesA(csPath.GetString()) != INVALID_FILE_ATTRIBUTES;
}

// The PNF twin of an OEM INF whose package went; one still held after a moment is left for the
// restart.
void DeletePnfTwin(const CString& csInf, CLogScope& log)
{
    CString csPnf = csInf;
    csPnf.MakeUpper();
    csPnf.Replace(".INF", ".PNF");
    if (Exists(csPnf)) {
        HeldDeleteFile(csPnf.GetString());
        ClockSleep(DCH_FILE_RECHECK_MS);
        if (Exists(csPnf))
            log.Line("left for the restart (%s) : %d", csPnf.GetString(), CFileUtils().DeletePathOnReboot(csPnf));
    }
}

BOOL IsListed(const CStringList& csl, const CString& csText)
{
    for (POSITION pos = csl.GetHeadPosition(); pos != NULL;)
        if (csl.GetNext(pos).CompareNoCase(csText) == 0)
            return TRUE;
    return FALSE;
}

} // namespace

void CUninstall::RemoveDCHUDevice(int eINFType, KRegValueList* pList, DCH_RECORD_OUTCOME* pOutcome)
{
    LOG_SCOPE("CUninstall::RemoveDCHUDevice : eINFType = %d", eINFType);
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetInstallInfRecordView());
    // The INFs the directive installed: an earlier version's value counts only for their packages.
    CStringList cslOurInfNames;
    ListInstallInfRecordInfNames(cslOurInfNames);
    for (KPOSITION pos = pList->GetHeadPosition(); pos != NULL;) {
        const KRegValue* pValue = pList->GetNext(pos);
        const CString csPath = pValue->ksData.GetText();
        if (!IsRecordedOemInfPath(csPath) || !Exists(csPath))
            continue;
        CInf inf;
        if (!inf.Initialize(csPath.GetString(), TRUE) || !inf.HasIntelAudioBusFile(eINFType))
            continue;
        _log.Line("csINFFileName = %s", csPath.GetString());
        // The name may have gone to another package since the install (ours removed by hand, or by
        // an earlier run whose record stayed): a forced deletion is for the recorded package only.
        // A value that does not read back whole holds no identity.
        OEM_INF_IDENTITY recorded;
        ReadOemInfRecordValue(key, INSTALL_INF_OEM_RECORD_KEY, pValue->ksName.GetText(), recorded);
        recorded.csPath = csPath;
        CString csWhy;
        OEM_INF_VERDICT eVerdict = JudgeRecordedOemInf(recorded, csWhy);
        // An earlier version's value that no upgrade replaced (none came, or it brought another
        // text): the path is ours when it is the one published copy of the maker's package.
        CString csNotSole;
        if (eVerdict == OEM_INF_NO_IDENTITY && IsSoleCopyOfMakerPackage(csPath, cslOurInfNames, csNotSole)) {
            _log.Line("%s is an earlier install's record of the one published copy of the maker's package",
                      csPath.GetString());
            eVerdict = OEM_INF_OURS;
        } else if (eVerdict == OEM_INF_NO_IDENTITY) {
            csWhy += ", and " + csNotSole;
        }
        if (eVerdict == OEM_INF_NO_IDENTITY) {
            _log.Failure("%s is left as it is, its record too, never forced: %s", csPath.GetString(),
                         csWhy.GetString());
            if (pOutcome != NULL)
                pOutcome->cslUnproven.AddTail(csPath);
            continue;
        }
        if (eVerdict != OEM_INF_OURS) {
            _log.Failure("%s is not the recorded package: it stays, its record value goes (%s)", csPath.GetString(),
                         csWhy.GetString());
            if (pOutcome != NULL)
                pOutcome->cslDropped.AddTail(csPath);
            continue;
        }
        // The store copy is looked up while the package is still there to be found.
        CStringList cslStoreCopies;
        FindStoreCopiesOfOemInf(csPath, cslStoreCopies);
        BOOL bReboot = FALSE;
        _log.Line("UninstallViaDifxApi = %d", m_DIFxUninstall.UninstallViaDifxApi(csPath.GetString(), &bReboot));
        if (!RemovePackageByPnPUtil(csPath, cslStoreCopies, DCH_PNPUTIL_DELETE, &bReboot)) {
            _log.Failure("the package of %s stays: its record is kept for a later attempt", csPath.GetString());
            // The run did not take what it was asked to: its caller learns so, to run it again.
            m_pSetupParms->nRetVal |= RETVAL_FAILURE;
            if (pOutcome != NULL)
                pOutcome->cslStayed.AddTail(csPath);
        }
        if (bReboot)
            m_pSetupParms->dwSetupConfig |= REBOOT_REQUIRED;
    }
}

void CUninstall::RemoveDCHUDriverPackages()
{
    LOG_SCOPE("CUninstall::RemoveDCHUDriverPackages");
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetInstallInfRecordView());
    KRegValueList values;
    BOOL bKept = FALSE;
    if (key.EnumValues(INSTALL_INF_OEM_RECORD_KEY, &values) != 0) {
        DCH_RECORD_OUTCOME outcome;
        for (int eINFType : DCH_PACKAGE_KIND_ORDER)
            RemoveDCHUDevice(eINFType, &values, &outcome);
        ClockSleep(DCH_SETTLE_MS);
        for (KPOSITION pos = values.GetHeadPosition(); pos != NULL;) {
            const KRegValue& value = *values.GetNext(pos);
            const CString csPath = value.ksData.GetText();
            if (!IsRecordedOemInfPath(csPath)) {
                _log.Failure("not an OEM INF of the INF folder, left alone : %s", csPath.GetString());
                continue;
            }
            // Another package's OEM INF under a recorded name is its own: only our value goes.
            if (IsListed(outcome.cslDropped, csPath)) {
                key.DeleteValue(INSTALL_INF_OEM_RECORD_KEY, value.ksName.GetText());
                continue;
            }
            // A value without identity names a package no run can prove ours: it is not retried.
            if (IsListed(outcome.cslUnproven, csPath))
                continue;
            // The OEM INF is the package's own: it goes with the package, never by hand, and the
            // record of a package that is still there is kept for a later attempt.
            if (IsListed(outcome.cslStayed, csPath) || Exists(csPath)) {
                _log.Line("the package of %s is still there: its OEM INF and record stay", csPath.GetString());
                bKept = TRUE;
                continue;
            }
            DeletePnfTwin(csPath, _log);
            key.DeleteValue(INSTALL_INF_OEM_RECORD_KEY, value.ksName.GetText());
        }
    }
    if (bKept) {
        const DWORD dwKept = 1;
        if (!key.WriteValue(INSTALL_INF_OEM_PARENT_KEY, DCH_KEPT_RECORD_VALUE, &dwKept, REG_DWORD, sizeof dwKept))
            _log.Failure("the kept record could not be marked for a later attempt");
    }
    else if (key.IsValueNamePresent(INSTALL_INF_OEM_PARENT_KEY, DCH_KEPT_RECORD_VALUE))
        key.DeleteValue(INSTALL_INF_OEM_PARENT_KEY, DCH_KEPT_RECORD_VALUE);
    if (key.IsKeyPresent(INSTALL_INF_OEM_RECORD_KEY) && key.IsKeyEmpty(INSTALL_INF_OEM_RECORD_KEY))
        key.DeleteKeyTree(INSTALL_INF_OEM_RECORD_KEY, FALSE, FALSE, TRUE);
    if (key.IsKeyPresent(INSTALL_INF_OEM_PARENT_KEY) && key.IsKeyEmpty(INSTALL_INF_OEM_PARENT_KEY))
        key.DeleteKeyTree(INSTALL_INF_OEM_PARENT_KEY, FALSE, FALSE, TRUE);
}

void CUninstall::RetryKeptDCHDriverPackages()
{
    LOG_SCOPE("CUninstall::RetryKeptDCHDriverPackages");
    if ((m_pSetupParms->dwMode & UNINSTALL_DCH_MODE) == 0)
        return;
    if (!CRegistryKey(HKEY_LOCAL_MACHINE, GetInstallInfRecordView())
             .IsValueNamePresent(INSTALL_INF_OEM_PARENT_KEY, DCH_KEPT_RECORD_VALUE)) {
        _log.Line("no record kept by an earlier run");
        return;
    }
    _log.Line("an earlier run kept the record of packages that stayed: they are tried again");
    RemoveDCHUDriverPackages();
}
