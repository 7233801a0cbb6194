// The splash screen: the package's own pictures as a slide show behind the progress dialog, and
// the object from which the whole setup is run (its first timer tick, or a direct call when no
// splash is shown).
#pragma once

#include "app/dialogs/OlePicture.h"
#include "foundation/setup/SetupParms.h"
#include "framework/CDialog.h"

constexpr UINT_PTR SPLASH_TIMER = 4;
constexpr UINT SPLASH_TIMER_MS = 1000;
constexpr DWORD SPLASH_DEFAULT_TIME_OUT_MS = 60000;

class CCustomDlg {
public:
    // The maker's customisation library is not loaded: a library from the (often downloaded-to)
    // package folder would run its code elevated, and nothing of it is ever called.
    void LoadCustomDll(SETUP_PARMS* pSetupParms);
    void FreeCustomDll();

    HMODULE m_hCstmDll = NULL;
    SETUP_PARMS* m_pSetupParms = nullptr;
};

class CSetupDlg : public CDialog, public CCustomDlg {
public:
    CSetupDlg(SETUP_PARMS* pSetupParms, CWnd* pParentWnd);
    ~CSetupDlg() override;

    // Runs the setup: the silent run, or the progress dialog shown modally.
    void RunSetupDlg();
    void NextSplashPicture();

    COlePicture m_Picture;
    CString m_csPictureFile;
    UINT_PTR m_nTimerID = 0;
    POSITION m_posPicture = NULL;
    DWORD m_dwElapsed = 0;
    BOOL m_bStarted = FALSE;
    BOOL m_bRunning = FALSE;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnPaint() override;

private:
    void PrepareSplashPictures();
    BOOL LoadSplashFromCab(const CString& csFolder);
    BOOL LoadSplashFromFolder(const CString& csFolder);
    void SortSplashPictures();
    void ReadSplashScreenCfg(const CString& csFolder);
    void DeleteSavedSplashFolder();
    CString GetSavedSplashFolder() const;
};
