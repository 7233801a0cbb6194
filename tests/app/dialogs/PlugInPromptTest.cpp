// The plug-in prompt: its texts, Cancel, and closing by itself once a candidate device is present.
#include "app/dialogs/PlugInPrompt.h"
#include "app/dialogs/SetupResources.h"
#include "tests/app/dialogs/DialogRunner.h"

#include <gtest/gtest.h>

namespace {

volatile LONG g_bPresent = 0;
volatile LONG g_nLookups = 0;
const char* const kCandidate = "HDAUDIO\\FUNC_01&VEN_7E2D&DEV_0002";

BOOL StandInLookup(const CString& csDevice)
{
    InterlockedIncrement(&g_nLookups);
    // Presence is granted to the second listed candidate alone, so the prompt has to look past the
    // first name, which is refused even after the flag is set.
    return g_bPresent != 0 && csDevice == kCandidate;
}

} // namespace

TEST(PlugInPrompt, ClosesByItselfOnceACandidateIsPresentAndCancelDeclines)
{
    struct Case {
        const char* name;
        bool bPlugIn;
        INT_PTR nResult;
    };
    const Case cases[] = {{"device plugged in", true, IDOK}, {"cancelled", false, IDCANCEL}};
    for (const Case& c : cases) {
        g_bPresent = 0;
        g_nLookups = 0;
        SETUP_PARMS sp;
        sp.hResInstance = GetModuleHandleA(NULL);
        sp.wLangID = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        CStringList candidates;
        candidates.AddTail(CString("USB\\VID_7E2D&PID_0001"));
        candidates.AddTail(CString(kCandidate));
        USBDetectHW dlg(&sp, &candidates, &StandInLookup, nullptr);
        dialogtest::ModalRunner run(&dlg);
        ASSERT_TRUE(run.WaitShown()) << c.name;
        HWND hDlg = run.Hwnd();
        wchar_t szTitle[260] = {};
        GetWindowTextW(hDlg, szTitle, 260);
        EXPECT_STREQ(szTitle, L"Device driver installation wizard") << c.name;
        EXPECT_EQ(testbed::ControlText(hDlg, IDCANCEL), L"CANCEL") << c.name;
        EXPECT_EQ(testbed::ControlText(hDlg, IDC_PLUGIN_TEXT), sp.csPromptPlugInDevice) << c.name;
        // The prompt keeps looking while nothing is there.
        ASSERT_TRUE(testbed::WaitUntil([] { return g_nLookups >= 4; })) << c.name;
        EXPECT_FALSE(run.Ended()) << c.name;
        // Both cases share the wait above, which asks for four lookups: one look at each of the
        // two candidates would account for two.
        if (c.bPlugIn) {
            testbed::SaveWindowShot(hDlg, "plugin-prompt");
            g_bPresent = 1;
        } else {
            run.Click(IDCANCEL);
        }
        ASSERT_TRUE(run.WaitEnded()) << c.name;
        EXPECT_EQ(run.result, c.nResult) << c.name;
    }
}
