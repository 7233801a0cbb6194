// The two checks an InstallShield script asks of the program: is one of the listed devices plugged
// in, and may this package's version be installed over the installed one. Each answers in
// "CmdResult" under the caller's product key; the InstallShield-look pages ask the user where the
// check needs it.
#include "app/CSetupApp.h"

#include "app/cmdline/CommaList.h"
#include "app/installshield/ISDialog.h"
#include "app/installshield/USBDetectHWIS.h"
#include "device/devnode/CDevNode.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/engine/PackageVersionNumber.h"
#include "setupfile/facade/CINIFile.h"

#include <string>

namespace {

// Answers two questions for an InstallShield script and leaves the answer as a number in the
// registry, where the script can read it. Both checks take their input from
// m_sInstallShieldStruct, look for the listed devices with CDevNode, ask the user through a modal
// page where needed, and end in WriteCmdResult. The version check also calls
// ISGetPackageVersionInfo twice, for this package and for the installed one. When the user
// declines, ShowInterruptedPage tells them that nothing was installed.
#define IS_CMD_RESULT_VALUE "CmdResult"
#define IS_PRODUCT_KEY_PREFIX "Software\\"
#define IS_INSTALLED_UNINSTALL_KEY                                                                                     \
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{1CAB4BF9-BDFF-4FDA-9633-F22EEB518488}"
#define IS_DISPLAY_VERSION_VALUE "DisplayVersion"
#define IS_SYSTEM_PROVIDER "Microsoft"
#define IS_PROVIDER_VALUE "ProviderName"
// Size in bytes of the text buffers for registry values, terminator included.
constexpr DWORD IS_REGISTRY_TEXT_BUFFER = 260;
// Selects the search for the installed version in ISGetPackageVersionInfo; other IDs are looked up
// directly in the package's own file.
constexpr int IS_INSTALLED_PACKAGE_ID = -1;
constexpr int IS_OWN_PACKAGE_ID = 0;

// The answers in "CmdResult".
constexpr int IS_ANSWER_NOT_PLUGGED_IN = 0;
// The two checks share the values 0 and 1, so a reader must know which check ran to tell "not
// plugged in" from "declined".
constexpr int IS_ANSWER_PLUGGED_IN = 1;
constexpr int IS_ANSWER_DECLINED = 0;
constexpr int IS_ANSWER_AGREED = 1;
// Differs from both user answers, so the script can tell that no question was put to the user.
constexpr int IS_ANSWER_NO_QUESTION = 3;

#define IS_WIZARD_TITLE_SUFFIX L" - InstallShield Wizard"
#define IS_INTERRUPTED_HEADING "InstallShield Wizard Complete"
#define IS_INTERRUPTED_TEXT1_PREFIX L"The wizard was interrupted before "
#define IS_INTERRUPTED_TEXT1_SUFFIX L" could be completely installed."
#define IS_INTERRUPTED_TEXT3                                                                                           \
    "Your system has not been modified. To install this program at a later time, please run the setup again."
#define IS_INTERRUPTED_TEXT5 "Click finish to exit the wizard."
#define IS_BUTTON_FINISH "Finish"
#define IS_WELCOME_PREFIX L"Welcome to the InstallShield Wizard for "
#define IS_OLDER_TEXT1                                                                                                 \
    "You are attempting to install an older version, %s, of this software over the currently installed version of %s"
#define IS_OLDER_TEXT3 "Would you like to install this older version of the software?"
#define IS_SAME_TEXT1 "The same version, %s, of this software is already installed"
#define IS_SAME_TEXT3 "Would you like to reinstall this same version of the software?"
#define IS_QUESTION_TEXT5 "Click Yes to continue installation or No to exit."
#define IS_BUTTON_YES "Yes"
#define IS_BUTTON_NO "No"

// Narrow text in the ANSI code page, for the page-text record.
CString NarrowText(const std::wstring& wide)
{
    if (wide.empty())
        return CString();
    // The first call only measures. The length is given without the terminator, so nBytes does not
    // count one either, and the string supplies its own.
    const int nBytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), NULL, 0, NULL, NULL);
    std::string narrow(static_cast<size_t>(nBytes > 0 ? nBytes : 0), '\0');
    if (nBytes > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), &narrow[0], nBytes, NULL, NULL);
    return CString(narrow.c_str());
}

// The devices of the "VHW_PNPID" list, one record each.
void BuildDeviceList(const CString& csIds, IS_DEVICE_LIST& devices)
{
    // Records are appended in the order of the text, which later decides which device is found
    // first. An empty list is left for the callers to handle.
    LOG_SCOPE("BuildDeviceList");
    CStringList ids;
    SplitCommaList(csIds, ids);
    for (POSITION pos = ids.GetHeadPosition(); pos != NULL;) {
        _DEVICE_DATA device;
        device.csBusTypeAndDeviceID = ids.GetNext(pos);
        _log.Detail("DeviceData.csBusTypeAndDeviceID = %s", device.csBusTypeAndDeviceID.GetString());
        devices.AddTail(device);
    }
}

// The first listed device the system has (present only, or any), into node.
BOOL FindFirstListedDevice(const IS_DEVICE_LIST& devices, BOOL bPresentOnly, CDevNode& node)
{
    // Stops at the first hit, so node stays on that device and the caller can read its values.
    // With an empty list the result is FALSE and node is untouched.
    for (POSITION pos = devices.GetHeadPosition(); pos != NULL;)
        if (node.FindDevice(devices.GetNext(pos).csBusTypeAndDeviceID.GetString(), TRUE, bPresentOnly, NULL))
            return TRUE;
    return FALSE;
}

// Both checks end here whatever the outcome, so an answer from an earlier run is replaced. A
// failed write is only logged; the caller does not learn of it.
void WriteCmdResult(const CString& csProdCode, int nAnswer)
{
    LOG_SCOPE("WriteCmdResult : %s = %d", csProdCode.GetString(), nAnswer);
    // A product code of ABC gives the key Software\ABC under HKEY_LOCAL_MACHINE.
    const CString csKey = IS_PRODUCT_KEY_PREFIX + csProdCode;
    // Sixteen characters hold any 32-bit number: the longest, -2147483648, takes 11 and the
    // terminator.
    char szAnswer[16] = {};
    wsprintfA(szAnswer, "%d", nAnswer);
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    // The key is created before the write, since the product may not have one yet.
    key.CreateKey(csKey);
    if (!key.WriteString(csKey.GetString(), IS_CMD_RESULT_VALUE, szAnswer, static_cast<DWORD>(lstrlenA(szAnswer))))
        _log.Failure("%s cannot be written under HKLM\\%s", IS_CMD_RESULT_VALUE, csKey.GetString());
}

// The product's page titles: the product text followed by the wizard's name.
CString WizardTitle(const std::wstring& csProduct)
{
    return NarrowText(csProduct + IS_WIZARD_TITLE_SUFFIX);
}

} // namespace

// Fills in the version text and number of a package and returns TRUE when one was found. The
// installed version is taken from the recorded packages first and from the uninstall key second.
// On FALSE the version fields are left as the caller passed them, so the result must be tested
// before they are used.
BOOL CSetupApp::ISGetPackageVersionInfo(int nPackageID, _IS_PACKAGE_VERSION_INFO* pISPackageVersionInfo)
{
    LOG_SCOPE("CSetupApp::ISGetPackageVersionInfo : nPackageID = %d", nPackageID);
    // Both fields stay cleared even on success: callers get the version alone, not the file it was
    // found by.
    pISPackageVersionInfo->csPackageFilePath.Empty();
    pISPackageVersionInfo->llPackageFileVersion = 0;
    CINIFile ini(&m_SetupParms);
    BOOL bRetVal = FALSE;
    if (nPackageID != IS_INSTALLED_PACKAGE_ID) {
        // Read into a local record so that its file path and date do not reach the caller.
        _IS_PACKAGE_VERSION_INFO found;
        bRetVal = ini.ISGetPackageVersionInfo(nPackageID, &found);
        if (bRetVal) {
            pISPackageVersionInfo->csPackageVersion = found.csPackageVersion;
            pISPackageVersionInfo->llPackageVersion = found.llPackageVersion;
        }
    } else {
        IS_PACKAGE_VERSION_LIST records;
        // When the records cannot be read the search ends here; the uninstall key below is tried
        // only after records were read and none matched.
        if (!ini.ISGetPackageVersionInfo(&records)) {
            _log.Exit("CSetupApp::ISGetPackageVersionInfo : bRetVal = %d", FALSE);
            return FALSE;
        }
        // The installed version is the one whose own file carries its recorded date (a day either
        // way allowed); the record's third field holds that date as year.month.day.
        CFileUtils fileUtils;
        // The first matching record wins, because the loop ends as soon as bRetVal is set.
        for (POSITION pos = records.GetHeadPosition(); pos != NULL && !bRetVal;) {
            const _IS_PACKAGE_VERSION_INFO& record = records.GetNext(pos);
            FILE_DATE date = {};
            // A record without a path, or whose file has no readable date, is passed over and does
            // not end the search.
            if (record.csPackageFilePath.IsEmpty() ||
                !fileUtils.GetFileDate(record.csPackageFilePath.GetString(), &date))
                continue;
            // Puts the date in the same form as the record's: 15 March 2024 becomes 2024 * 10000 +
            // 3 * 100 + 15 = 20240315, and a recorded 20240314, 20240315 or 20240316 then matches.
            const LONGLONG llDate = date.dwYear * 10000LL + date.dwMonth * 100LL + date.dwDay;
            if (llDate >= record.llPackageFileVersion - 1 && llDate <= record.llPackageFileVersion + 1) {
                pISPackageVersionInfo->csPackageVersion = record.csPackageVersion;
                pISPackageVersionInfo->llPackageVersion = record.llPackageVersion;
                bRetVal = TRUE;
            }
        }
        if (!bRetVal) {
            // No recorded file matched, so the version shown under the product's uninstall key is
            // used, and its number is worked out from that text.
            CRegistryKey key(HKEY_LOCAL_MACHINE, GetRunningProgramView());
            CString csVersion;
            if (key.ReadBoundedString(IS_INSTALLED_UNINSTALL_KEY, IS_DISPLAY_VERSION_VALUE, IS_REGISTRY_TEXT_BUFFER,
                                      csVersion)) {
                pISPackageVersionInfo->csPackageVersion = csVersion;
                pISPackageVersionInfo->llPackageVersion = PackageVersionNumber(csVersion.GetString());
                bRetVal = TRUE;
            }
        }
    }
    if (bRetVal)
        _log.Detail("pISPackageVersionInfo->csPackageVersion = %s, pISPackageVersionInfo->llPackageVersion = %lld",
                    pISPackageVersionInfo->csPackageVersion.GetString(), pISPackageVersionInfo->llPackageVersion);
    _log.Exit("CSetupApp::ISGetPackageVersionInfo : bRetVal = %d", bRetVal);
    return bRetVal;
}

namespace {

// The page that tells an InstallShield caller's user that nothing was installed.
void ShowInterruptedPage(const std::wstring& csProduct, HINSTANCE hResInstance)
{
    // The page has one button and its result is ignored: the caller has already settled on its
    // answer. The text record is a local, which is enough because DoModal returns before it goes
    // out of scope.
    ISWizardText text;
    text.csTitle = WizardTitle(csProduct);
    text.csHeading = IS_INTERRUPTED_HEADING;
    text.csText1 = NarrowText(IS_INTERRUPTED_TEXT1_PREFIX + csProduct + IS_INTERRUPTED_TEXT1_SUFFIX);
    text.csText3 = IS_INTERRUPTED_TEXT3;
    text.csText5 = IS_INTERRUPTED_TEXT5;
    text.csButton2 = IS_BUTTON_FINISH;
    text.hResModule = hResInstance;
    CISDialog(&text, nullptr).DoModal();
}

} // namespace

// The prompt text selects the kind of check. When it is empty, csVHWPNPID is one device ID and
// nobody is asked. Otherwise csVHWPNPID is a comma list, and a page asks the user to plug a device
// in when none of the listed ones is present.
void CSetupApp::ISVerifyIfHWPluggedIn()
{
    LOG_SCOPE("CSetupApp::ISVerifyIfHWPluggedIn");
    INSTALLSHIELD_STRUCT& is = m_sInstallShieldStruct;
    int nAnswer = IS_ANSWER_NOT_PLUGGED_IN;
    if (is.csPromptPlugInDeviceStr.empty()) {
        // An empty ID would match the first device of all: it names none.
        CString csId = is.csVHWPNPID;
        csId.Trim();
        CDevNode node;
        if (!csId.IsEmpty())
            node.FindDevice(is.csVHWPNPID.GetString(), TRUE, TRUE, NULL);
        // If the look-up was skipped or found nothing, node is not valid and the answer is 0.
        nAnswer = node.IsValid() ? IS_ANSWER_PLUGGED_IN : IS_ANSWER_NOT_PLUGGED_IN;
    } else {
        IS_DEVICE_LIST devices(SETUP_PARMS_LIST_BLOCK_SIZE);
        BuildDeviceList(is.csVHWPNPID, devices);
        CDevNode node;
        // Tested before the search so that an empty list does not bring up a prompt with no device
        // to wait for.
        if (devices.IsEmpty()) {
            nAnswer = IS_ANSWER_NOT_PLUGGED_IN;
        } else if (FindFirstListedDevice(devices, TRUE, node)) {
            nAnswer = IS_ANSWER_PLUGGED_IN;
        } else {
            _log.Detail("m_sInstallShieldStruct.csPromptPlugInDeviceStr = %ls", is.csPromptPlugInDeviceStr.c_str());
            is.hImageModule = NULL;
            // Only IDOK counts as plugged in; any other way of closing the prompt is a refusal and
            // brings up the interrupted page.
            if (CUSBDetectHWIS(&is, &devices, nullptr).DoModal() == IDOK) {
                nAnswer = IS_ANSWER_PLUGGED_IN;
            } else {
                nAnswer = IS_ANSWER_NOT_PLUGGED_IN;
                ShowInterruptedPage(is.csPromptPlugInDeviceStr, m_SetupParms.hResInstance);
            }
        }
    }
    WriteCmdResult(is.csVHWProdCode, nAnswer);
}

// Asks the user only if this package is older than the installed one or the same. The answer
// starts as "no question" and keeps that value when a precondition fails or the package is newer.
void CSetupApp::ISVerifyVersion()
{
    LOG_SCOPE("CSetupApp::ISVerifyVersion");
    INSTALLSHIELD_STRUCT& is = m_sInstallShieldStruct;
    int nAnswer = IS_ANSWER_NO_QUESTION;
    IS_DEVICE_LIST devices(SETUP_PARMS_LIST_BLOCK_SIZE);
    BuildDeviceList(is.csVHWPNPID, devices);
    CDevNode node;
    char szProvider[IS_REGISTRY_TEXT_BUFFER] = {};
    // One byte less than the buffer, which starts zeroed, so the text stays terminated even when
    // the value fills all the room offered.
    DWORD dwSize = sizeof(szProvider) - 1;
    _IS_PACKAGE_VERSION_INFO package, installed;
    // The order matters: the provider is read from the node that the search has just set, and the
    // versions are looked up only for a device whose driver does not come from the system's
    // provider. The device need not be present, since FALSE also admits absent ones.
    if (!devices.IsEmpty() && FindFirstListedDevice(devices, FALSE, node) &&
        node.GetDevRegValue(IS_PROVIDER_VALUE, reinterpret_cast<BYTE*>(szProvider), &dwSize) != 0 &&
        lstrcmpiA(szProvider, IS_SYSTEM_PROVIDER) != 0 && ISGetPackageVersionInfo(IS_OWN_PACKAGE_ID, &package) &&
        ISGetPackageVersionInfo(IS_INSTALLED_PACKAGE_ID, &installed)) {
        // Compared part by part: weighted sums let a part of 100 or more outweigh the next part.
        const int nOrder =
            ComparePackageVersions(package.csPackageVersion.GetString(), installed.csPackageVersion.GetString());
        // A negative order means that the package is older, zero that the versions are equal. A
        // positive one skips the page.
        if (nOrder <= 0) {
            ISWizardText text;
            // The prompt text serves as the product's name in the title, the heading and the
            // interrupted page.
            text.csTitle = WizardTitle(is.csPromptPlugInDeviceStr);
            text.csHeading = NarrowText(IS_WELCOME_PREFIX + is.csPromptPlugInDeviceStr);
            if (nOrder < 0) {
                // The package's version goes first: package 1.0 over installed 2.0 reads "an older
                // version, 1.0, ... installed version of 2.0".
                text.csText1.Format(IS_OLDER_TEXT1, package.csPackageVersion, installed.csPackageVersion);
                text.csText3 = IS_OLDER_TEXT3;
            } else {
                text.csText1.Format(IS_SAME_TEXT1, installed.csPackageVersion);
                text.csText3 = IS_SAME_TEXT3;
            }
            text.csText5 = IS_QUESTION_TEXT5;
            text.csButton1 = IS_BUTTON_YES;
            text.csButton2 = IS_BUTTON_NO;
            text.hResModule = m_SetupParms.hResInstance;
            // Anything but IDOK counts as No, closing the page included.
            if (CISDialog(&text, nullptr).DoModal() == IDOK) {
                nAnswer = IS_ANSWER_AGREED;
            } else {
                nAnswer = IS_ANSWER_DECLINED;
                ShowInterruptedPage(is.csPromptPlugInDeviceStr, m_SetupParms.hResInstance);
            }
        }
    }
    WriteCmdResult(is.csVHWProdCode, nAnswer);
}
