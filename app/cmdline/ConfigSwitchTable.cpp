// The configuration switches, row by row. The order matters wherever a name begins another
// ("EXTRACT_ALL" before "EXTRACT", "VNET3+" before "VNET3" before "VNET", "NRU" before "NR", "S1"
// before "S") and because an optional value runs up to the next "-" or "/".
#include "app/cmdline/ConfigSwitchTable.h"

#include "app/cmdline/CCmdLineParser.h"
#include "app/cmdline/ConfigSwitchEffects.h"

namespace {

using namespace config_switch;

// Holds the configuration switches as constant data and hands them out as a pointer and a length.
// A row pairs a switch name with its value form, the runs that read it and its effect, which
// ranges from nothing, through mode or configuration bits and a stored text, to a function from
// config_switch. Rows are taken from top to bottom and cut their switches from the line, so what
// one row finds depends on those above it. The constant here fills the form column of the T row,
// where the other rows have a SWITCH_VALUE_ constant.
const int kTimeOutMax = 268435455;

// Short names for the table's columns.
const int kFlag = SWITCH_VALUE_NONE;
// Every row with this form has somewhere for the value to go, a text member or an apply function;
// a new row needs one too, or the value is cut from the line and lost.
const int kRequired = SWITCH_VALUE_REQUIRED;
// A switch of this form is also accepted bare, so an apply function has to cope with an empty
// value, as in "-S" without "=".
const int kOptional = SWITCH_VALUE_OPTIONAL;
const int kAllIfEmpty = SWITCH_VALUE_ALL_IF_EMPTY;
// Rows for all runs stand at both ends of the table: short names such as L, G and S must wait
// until the longer names of the other blocks have been cut.
const CONFIG_SWITCH_BLOCK kAll = SWITCH_BLOCK_ALL;
const CONFIG_SWITCH_BLOCK kInstall = SWITCH_BLOCK_INSTALL;
// A row holds one block, not a set of bits, so a switch wanted in two kinds of run but not in all
// needs two rows: DISABLE_REFRESH has one here and one under kInstall, both setting the same bit.
const CONFIG_SWITCH_BLOCK kUninstall = SWITCH_BLOCK_UNINSTALL;
// Does not look at the install or uninstall bit, so switches such as NR and K need only one row
// for both kinds of run.
const CONFIG_SWITCH_BLOCK kNotCopy = SWITCH_BLOCK_NOT_COPY;
// Needed where a repeated switch adds to a list of things to do: "-SM=a -SM=b" applies a and then
// b, while kLast would apply b alone.
const CONFIG_SWITCH_READ kEach = SWITCH_READ_EACH_FIRST;
// Named after the result, not the reading: all occurrences are cut, but "-LANGID=1 -LANGID=2"
// applies only 2, and no earlier value stays behind as leftover text.
const CONFIG_SWITCH_READ kLast = SWITCH_READ_ALL;

// Rows are filled by position, so they must follow the member order of CONFIG_SWITCH; of the two
// "read" columns the first is eRead and the last is pfnRead. A new switch goes above every row
// whose name begins it: "SX" has to stand before "S", which would otherwise take it as S with more
// text. Rows without bits, text or function, such as GDSO and MSI_CLEANUP, still matter because
// they remove their switch from the line. UDF and EREINSTALLUI set the same bit, and only the
// second goes on to call a function.
const CONFIG_SWITCH kConfigSwitches[] = {
    // name, else name, form, block, read, dwMode, dwSetupConfig, dwSetupConfig3, text, apply, read
    {"CBIS", NULL, kFlag, kAll, kLast, 0, CALLED_BY_INSTALLSHIELD, 0, NULL, ApplyCalledByIS, NULL},
    {"PROGBAR", NULL, kOptional, kAll, kLast, 0, 0, 0, NULL, ApplyProgBar, NULL},
    {"LANGID", NULL, kRequired, kAll, kLast, 0, 0, 0, NULL, ApplyLangId, NULL},
    {"YORNAME", NULL, kOptional, kAll, kLast, 0, 0, 0, &SETUP_PARMS::csYORName, ApplyYORName, NULL},
    {"DDIFX", NULL, kFlag, kInstall, kLast, 0, DO_DISABLE_DIFX_INSTALL, 0, NULL, ApplyDisableDIFx, NULL},
    {"DETECTUSB", NULL, kFlag, kInstall, kLast, 0, DETECT_USB, 0, NULL, ApplyDetectUSB, NULL},
    {"EXTRACT_ALL", NULL, kOptional, kInstall, kLast, 0, EXTRACT_ONLY, 0, NULL, ApplyExtractAll, NULL},
    {"EXTRACT", NULL, kOptional, kInstall, kLast, 0, EXTRACT_ONLY, 0, NULL, ApplyExtract, NULL},
    {"DUNINSTALLER", NULL, kFlag, kInstall, kLast, 0, DUNINSTALLER | HIDE_UNINSTALLER, 0, NULL, ApplyDUninstaller, NULL},
    {"DQVAUDIOSVC", NULL, kFlag, kInstall, kLast, 0, DQVAUDIOSVC_MODE, 0, NULL, ApplyDQVAudioSvc, NULL},
    {"FNAME", NULL, kOptional, kInstall, kLast, 0, 0, 0, &SETUP_PARMS::csFriendlyName, ApplyFriendlyName, NULL},
    {"ZINSTTLVRCERT", NULL, kRequired, kInstall, kLast, 0, 0, 0, NULL, ApplyInstallCert, NULL},
    {"C", NULL, kAllIfEmpty, kUninstall, kLast, 0, 0, 0, NULL, NULL, ReadClassType},
    {"B", NULL, kAllIfEmpty, kUninstall, kLast, 0, 0, 0, NULL, NULL, ReadBusType},
    {"I", NULL, kAllIfEmpty, kUninstall, kLast, 0, 0, 0, NULL, NULL, ReadDeviceId},
    {"FROM_COINST_UNINST", NULL, kFlag, kUninstall, kLast, 0, FROM_COINST_UNINST, 0, NULL, NULL, NULL},
    {"SSERVICE0", NULL, kRequired, kUninstall, kLast, 0, 0, 0, &SETUP_PARMS::csStopServiceName, NULL, NULL},
    {"1", NULL, kFlag, kUninstall, kLast, 0, SELF_DELETE_BY_NAME, 0, NULL, NULL, NULL},
    {"2", NULL, kFlag, kUninstall, kLast, 0, DISABLE_SELF_DELETE, 0, NULL, NULL, NULL},
    {"DRH", NULL, kFlag, kUninstall, kLast, 0, CFG_DRH, 0, NULL, NULL, NULL},
    {"DISABLE_REFRESH", NULL, kFlag, kUninstall, kLast, 0, DISABLE_REFRESH, 0, NULL, NULL, NULL},
    {"SETUP_FOR_MSI_APP_MODE_UNINSTALL", NULL, kRequired, kUninstall, kLast, 0, 0, 0, &SETUP_PARMS::csMSIAppModeTag,
     ApplyForMSIAppModeUninstall, NULL},
    // The one-shot run has acted on it already.
    {"MSI_CLEANUP", NULL, kOptional, kInstall, kLast, 0, 0, 0, NULL, NULL, NULL},
    {"PBI", NULL, kFlag, kInstall, kLast, 0, CFG_PBI, 0, NULL, NULL, NULL},
    {"DDG", NULL, kFlag, kInstall, kLast, 0, CFG_DDG, 0, NULL, NULL, NULL},
    {"DPME", NULL, kFlag, kInstall, kLast, 0, NO_DEVICE_RESCAN, 0, NULL, NULL, NULL},
    {"DSVI", NULL, kFlag, kInstall, kLast, 0, CFG_DSVI, 0, NULL, NULL, NULL},
    {"T", NULL, kTimeOutMax, kInstall, kLast, 0, 0, 0, NULL, ApplyTimeOut, NULL},
    {"PREINSTALL_FORCE_POST_REGRUN", NULL, kOptional, kInstall, kLast, 0, 0, 0, NULL, ApplyForcePostRegRun, NULL},
    {"PRE_CONT_FLAG", NULL, kOptional, kInstall, kLast, 0, 0, 0, NULL, ApplyPreContFlag, NULL},
    {"PRE", NULL, kOptional, kInstall, kLast, 0, 0, 0, NULL, NULL, ReadPreInstall},
    {"IPATH", NULL, kRequired, kInstall, kLast, 0, 0, 0, &SETUP_PARMS::csIPath, NULL, NULL},
    {"F2", "F3", kOptional, kInstall, kLast, 0, IS_LOG_REQUESTED, 0, NULL, ApplyISLogPath, NULL},
    {"FCTI", NULL, kFlag, kInstall, kLast, 0, CFG_FCTI, 0, NULL, NULL, NULL},
    {"UBI", NULL, kFlag, kInstall, kLast, 0, CFG_UBI, 0, NULL, NULL, NULL},
    {"URI", NULL, kFlag, kInstall, kLast, 0, UNINSTALL_REBOOT_INSTALL, 0, NULL, NULL, NULL},
    {"SSERVICE1", NULL, kRequired, kInstall, kLast, 0, 0, 0, &SETUP_PARMS::csStartServiceName, NULL, NULL},
    {"RCSF", NULL, kFlag, kInstall, kLast, 0, RETURN_SUCCESS_OR_FAILURE_ONLY, 0, NULL, NULL, NULL},
    {"IT", NULL, kRequired, kInstall, kLast, 0, 0, 0, &SETUP_PARMS::csInstallTag, NULL, NULL},
    {"VNET3+", NULL, kFlag, kInstall, kLast, 0, 0, 0, NULL, ApplyDotNet3OrNewer, NULL},
    {"VNET3", NULL, kFlag, kInstall, kLast, 0, 0, 0, NULL, ApplyDotNet3, NULL},
    {"VNET", NULL, kRequired, kInstall, kLast, 0, 0, 0, NULL, ApplyDotNet, NULL},
    {"VDIRECTX", NULL, kRequired, kInstall, kLast, 0, 0, 0, NULL, ApplyDirectX, NULL},
    {"REINSTALL", NULL, kFlag, kInstall, kLast, 0, REINSTALL, 0, NULL, NULL, NULL},
    {"DISABLE_INI_SETUP_UNINSTALL", NULL, kFlag, kInstall, kLast, 0, DISABLE_INI_SETUP_UNINSTALL, 0, NULL, NULL, NULL},
    {"DISABLE_REFRESH", NULL, kFlag, kInstall, kLast, 0, DISABLE_REFRESH, 0, NULL, NULL, NULL},
    {"HIDE_YOR_UNINSTALLER", NULL, kFlag, kInstall, kLast, 0, HIDE_UNINSTALLER, 0, NULL, NULL, NULL},
    {"SETUP_MSI_APP_MODE_UNINSTALL", NULL, kRequired, kInstall, kLast, 0, 0, 0, &SETUP_PARMS::csMSIAppModeTag,
     ApplyMSIAppModeUninstall, NULL},
    {"PI", NULL, kFlag, kInstall, kLast, 0, 0, PREINSTALL_IF_NO_DEVICE, NULL, NULL, NULL},
    {"OI", NULL, kAllIfEmpty, kNotCopy, kLast, 0, 0, 0, NULL, NULL, ReadOEMInfList},
    {"PNPID_FROM_RQI", NULL, kRequired, kNotCopy, kLast, 0, FROM_RQI, 0, NULL, ApplyPnpIdFromRQI, NULL},
    {"ESRP", NULL, kFlag, kNotCopy, kLast, 0, CFG_ESRP, 0, NULL, NULL, NULL},
    {"K", NULL, kRequired, kNotCopy, kLast, 0, 0, 0, NULL, ApplyProcessList, NULL},
    {"SM", NULL, kRequired, kNotCopy, kEach, 0, 0, 0, NULL, ApplyCloseAppByProcess, NULL},
    {"SWTM", NULL, kRequired, kNotCopy, kEach, 0, 0, 0, NULL, ApplyCloseAppByTitle, NULL},
    {"SRM", NULL, kRequired, kNotCopy, kEach, 0, 0, 0, NULL, ApplyCloseAppByMonitorValue, NULL},
    {"S1", NULL, kFlag, kNotCopy, kLast, NO_SPLASH, 0, 0, NULL, NULL, NULL},
    {"S2", NULL, kFlag, kNotCopy, kLast, NO_INITIAL_PROGBAR, 0, 0, NULL, NULL, NULL},
    {"PB0", NULL, kFlag, kNotCopy, kLast, STANDARD_PROGBAR, 0, 0, NULL, NULL, NULL},
    {"PB1", NULL, kFlag, kNotCopy, kLast, BUSY_PROGBAR, 0, 0, NULL, NULL, NULL},
    {"NRU", NULL, kFlag, kNotCopy, kLast, NO_REBOOT_UNINSTALL, 0, 0, NULL, NULL, NULL},
    {"NR", NULL, kFlag, kNotCopy, kLast, NO_REBOOT, 0, 0, NULL, NULL, NULL},
    {"FR", "R", kFlag, kNotCopy, kLast, 0, CFG_FR, 0, NULL, NULL, NULL},
    {"UDF", NULL, kFlag, kNotCopy, kLast, 0, CFG_UDF, 0, NULL, NULL, NULL},
    {"AWB", NULL, kFlag, kNotCopy, kLast, 0, ADMIN_WARNING_BOX, 0, NULL, NULL, NULL},
    {"EUPGRADEUI", NULL, kFlag, kNotCopy, kLast, 0, ENABLE_UPGRADE_UI, 0, NULL, NULL, NULL},
    {"EREINSTALLUI", NULL, kFlag, kNotCopy, kLast, 0, CFG_UDF, 0, NULL, ApplyReinstallUI, NULL},
    {NULL, NULL, 0, kAll, kLast, 0, 0, 0, NULL, NULL, ReadDefaultLogging},
    {"L2", NULL, kOptional, kAll, kLast, 0, 0, 0, NULL, ApplyL2, NULL},
    {"L1", NULL, kAllIfEmpty, kAll, kLast, 0, 0, 0, NULL, ApplyISResultLog, NULL},
    {"L", NULL, kAllIfEmpty, kAll, kLast, 0, 0, 0, NULL, ApplyLogCopy, NULL},
    {"3INSTAPPFN", NULL, kRequired, kAll, kLast, 0, 0, 0, &SETUP_PARMS::cs3InstAppFileName, NULL, NULL},
    // The setup INI files' DisplaySuccessResultOnly: taken, so it is never leftover text.
    {"GDSO", NULL, kFlag, kAll, kLast, 0, 0, 0, NULL, NULL, NULL},
    {"G", NULL, kFlag, kAll, kLast, 0, 0, 0, NULL, ApplyNotSilent, NULL},
    {"S", NULL, kOptional, kAll, kLast, SILENT_MODE, 0, 0, NULL, ApplySilent, NULL},
};

} // namespace

// The caller has to loop by the count and must pass a valid pointer for it, since it is written
// unchecked. A NULL name does not mark the end: the ReadDefaultLogging row has one, and the
// logging switches, G and S come after it. The count follows from the array's size, so adding a
// row needs no change here.
const CONFIG_SWITCH* GetConfigSwitches(int* pnCount)
{
    *pnCount = (int)(sizeof(kConfigSwitches) / sizeof(kConfigSwitches[0]));
    // Points into static constant data, so it stays valid for the whole run and the caller must
    // not free it.
    return kConfigSwitches;
}
