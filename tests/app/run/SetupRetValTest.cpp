// The exit code a run reports, from its result word and the instance's situation.
#include "app/run/SetupRetVal.h"
#include "foundation/setup/RetValBits.h"

#include <gtest/gtest.h>

namespace {

// Any non-null handle marks the root; the value is never used as a handle here.
HANDLE const kRootMarker = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1));

// One row of the table: the inputs copied into SETUP_PARMS and the exit code they must give. The
// rows are filled by position, so a field added or moved here shifts the values in each of them.
struct RetValCase {
    const char* name;
    // Turned into a null or non-null hRootMutex. A root's word is mostly reduced to 0 or 1, while
    // a child passes its bits on: application result 4 gives 1 in a root and 4 in a child.
    BOOL bRoot;
    DWORD nRetVal;
    ULONGLONG dwSetupConfig;
    DWORD dwMode;
    // PREINSTALL_NORMAL and PREINSTALL_FORCED turn a failure into 0; PREINSTALL_NORMAL_CONTINUED
    // still reports it as 1.
    DWORD ePreInstallMode;
    // Zero leaves the result word alone. A value with the top bit set is negative as a signed
    // number and is ignored, so 0x80000001 leaves the word at 2.
    DWORD nInstallAppResultCode;
    DWORD bCoInstRunning;
    DWORD expected;
};

// A translation that is easy to recognise: 3 becomes 6 if it is applied once, 12 if twice, and
// stays 3 if it is skipped, as for a child. Zero would show nothing, being its own double.
DWORD DoubleForTest(DWORD n) { return n * 2; }

// Several rows differ in one input to pin down which rule wins. RETVAL_NO_DEVICE in a root gives
// 1, but with REBOOT_REQUIRED it keeps its bit beside RETVAL_REBOOT_REQUIRED, and with
// RETURN_SUCCESS_OR_FAILURE_ONLY added it is 1 again. RETVAL_NOT_NEWER comes through unchanged in
// all its rows, even when a restart is due. In an update-package root the application result 4
// stays 4 rather than 8, so it is not translated.
const RetValCase kCases[] = {
    {"root success", TRUE, 0, 0, INSTALL_MODE, 0, 0, 0, 0},
    {"root failure", TRUE, RETVAL_FAILURE, 0, INSTALL_MODE, 0, 0, 0, 1},
    {"root other bits become failure", TRUE, RETVAL_NO_DEVICE | RETVAL_DOWNGRADE_REFUSED, 0, INSTALL_MODE, 0, 0, 0, 1},
    {"root stopped stays", TRUE, RETVAL_STOPPED, 0, INSTALL_MODE, 0, 0, 0, RETVAL_STOPPED},
    {"root not newer stays", TRUE, RETVAL_NOT_NEWER, 0, INSTALL_MODE, 0, 0, 0, RETVAL_NOT_NEWER},
    {"root spawn bit dropped", TRUE, RETVAL_SPAWNAPP_SUCCESS, 0, INSTALL_MODE, 0, 0, 0, 0},
    {"root restart reported", TRUE, 0, REBOOT_REQUIRED, INSTALL_MODE, 0, 0, 0, RETVAL_REBOOT_REQUIRED},
    {"root restart keeps other bits", TRUE, RETVAL_NO_DEVICE, REBOOT_REQUIRED, INSTALL_MODE, 0, 0, 0,
     RETVAL_REBOOT_REQUIRED | RETVAL_NO_DEVICE},
    {"root restart with not newer", TRUE, RETVAL_NOT_NEWER, REBOOT_REQUIRED, INSTALL_MODE, 0, 0, 0, RETVAL_NOT_NEWER},
    {"success-or-failure hides restart", TRUE, 0, REBOOT_REQUIRED | RETURN_SUCCESS_OR_FAILURE_ONLY, INSTALL_MODE, 0, 0, 0, 0},
    {"success-or-failure keeps failure", TRUE, RETVAL_FAILURE, REBOOT_REQUIRED | RETURN_SUCCESS_OR_FAILURE_ONLY,
     INSTALL_MODE, 0, 0, 0, 1},
    {"success-or-failure keeps not newer", TRUE, RETVAL_NOT_NEWER, REBOOT_REQUIRED | RETURN_SUCCESS_OR_FAILURE_ONLY,
     INSTALL_MODE, 0, 0, 0, RETVAL_NOT_NEWER},
    {"success-or-failure: no device with restart fails", TRUE, RETVAL_NO_DEVICE,
     REBOOT_REQUIRED | RETURN_SUCCESS_OR_FAILURE_ONLY, INSTALL_MODE, 0, 0, 0, 1},
    {"success-or-failure: refused downgrade with restart fails", TRUE, RETVAL_DOWNGRADE_REFUSED,
     REBOOT_REQUIRED | RETURN_SUCCESS_OR_FAILURE_ONLY, INSTALL_MODE, 0, 0, 0, 1},
    {"success-or-failure: leftover text with restart fails", TRUE, RETVAL_CMDLINE_LEFTOVER,
     REBOOT_REQUIRED | RETURN_SUCCESS_OR_FAILURE_ONLY, INSTALL_MODE, 0, 0, 0, 1},
    {"success-or-failure: application code with restart fails", TRUE, 0,
     REBOOT_REQUIRED | RETURN_SUCCESS_OR_FAILURE_ONLY, INSTALL_MODE, 0, 4, 0, 1},
    {"success-or-failure: stopped with restart succeeds", TRUE, RETVAL_STOPPED,
     REBOOT_REQUIRED | RETURN_SUCCESS_OR_FAILURE_ONLY, INSTALL_MODE, 0, 0, 0, 0},
    {"success-or-failure without restart", TRUE, RETVAL_FAILURE, RETURN_SUCCESS_OR_FAILURE_ONLY, INSTALL_MODE, 0, 0, 0, 1},
    {"pre-install 1 hides failure", TRUE, RETVAL_FAILURE, 0, INSTALL_MODE, PREINSTALL_NORMAL, 0, 0, 0},
    {"pre-install 2 hides failure", TRUE, RETVAL_NO_DEVICE, 0, INSTALL_MODE, PREINSTALL_FORCED, 0, 0, 0},
    {"pre-install 3 normalised", TRUE, RETVAL_NO_DEVICE, 0, INSTALL_MODE, PREINSTALL_NORMAL_CONTINUED, 0, 0, 1},
    {"application result replaces", TRUE, 0, 0, INSTALL_MODE, 0, 4, 0, 1},
    {"application result in child", FALSE, 0, 0, INSTALL_MODE, 0, 4, 0, 4},
    {"application result keeps the restart", TRUE, 0, REBOOT_REQUIRED, INSTALL_MODE, 0, 4, 0,
     RETVAL_REBOOT_REQUIRED | 4},
    {"update-package application result replaces all", TRUE, RETVAL_FAILURE, REBOOT_REQUIRED,
     INSTALL_MODE | MUP_MODE, 0, 4, 0, 4},
    {"negative application result ignored", FALSE, 2, 0, INSTALL_MODE, 0, 0x80000001, 0, 2},
    {"child raw bits", FALSE, RETVAL_NO_DEVICE | RETVAL_SPAWNAPP_SUCCESS, REBOOT_REQUIRED, INSTALL_MODE, 0, 0, 0,
     RETVAL_NO_DEVICE | RETVAL_REBOOT_REQUIRED},
    {"child run-once", FALSE, 0, SETUP_FOR_RUNONCE, INSTALL_MODE, 0, 0, 0, RETVAL_SETUP_FOR_RUNONCE},
    {"root run-once not reported", TRUE, 0, SETUP_FOR_RUNONCE, INSTALL_MODE, 0, 0, 0, 0},
    {"co-installer root raw", TRUE, RETVAL_NO_DEVICE, 0, INSTALL_MODE, 0, 0, 1, RETVAL_NO_DEVICE},
    {"update-package root translated", TRUE, 3, 0, INSTALL_MODE | MUP_MODE, 0, 0, 0, 6},
    {"update-package child raw", FALSE, 3, 0, INSTALL_MODE | MUP_MODE, 0, 0, 0, 3},
};

} // namespace

TEST(SetupRetVal, TranslatesTheResultWordForEachKindOfInstance)
{
    for (const RetValCase& c : kCases) {
        // Made anew for each row, so that nothing the call writes into it reaches the next one.
        SETUP_PARMS sp;
        sp.hRootMutex = c.bRoot ? kRootMarker : NULL;
        sp.nRetVal = c.nRetVal;
        sp.dwSetupConfig = c.dwSetupConfig;
        sp.dwMode = c.dwMode;
        sp.ePreInstallMode = c.ePreInstallMode;
        sp.nInstallAppResultCode = c.nInstallAppResultCode;
        sp.bCoInstRunning = c.bCoInstRunning;
        // The translation is handed over in every row, so ComputeSetupRetVal itself has to decide
        // when it applies.
        int nExit = ComputeSetupRetVal(&sp, DoubleForTest);
        EXPECT_EQ(static_cast<DWORD>(nExit), c.expected) << "case: " << c.name;
        // The exit code is also written back to nRetVal, and both must agree, so the raw word is
        // gone after the call.
        EXPECT_EQ(sp.nRetVal, c.expected) << "case (stored): " << c.name;
    }
}

TEST(SetupRetVal, UpdatePackageRootWithoutTranslationKeepsItsWord)
{
    SETUP_PARMS sp;
    sp.hRootMutex = kRootMarker;
    sp.dwMode = INSTALL_MODE | MUP_MODE;
    sp.nRetVal = RETVAL_MUP_NO_DEVICE;
    // With no translation function the word passes through as it is; it is neither reduced to 1,
    // as in an ordinary root, nor is the null pointer called.
    EXPECT_EQ(ComputeSetupRetVal(&sp, nullptr), static_cast<int>(RETVAL_MUP_NO_DEVICE));
}
