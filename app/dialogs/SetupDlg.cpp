// The splash screen's pictures, its slide show, and the start of the setup from its first tick.
#include "app/dialogs/SetupDlg.h"

#include "app/dialogs/SetupResources.h"
#include "app/dialogs/StatusDlg.h"
#include "app/engines/SetupEngines.h"
#include "foundation/files/CFileUtils.h"
#include "foundation/files/FileList.h"
#include "foundation/files/FileOperationCodes.h"
#include "foundation/files/TrackedTempFolders.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/registry/RegistryView.h"
#include "foundation/setup/SetupBits.h"
#include "foundation/system/OSVersion.h"
#include "setupfile/cabinets/CCabFile.h"
#include "setupfile/facade/CINIFile.h"

#include <mbstring.h>

namespace {

// Finds the splash pictures, shows them in turn and runs the setup from the splash window's timer.
// The constructor collects and sorts the pictures and works out how long each one stays. The first
// tick calls RunSetupDlg, which returns only when the setup is over; ticks dispatched in the
// meantime by the progress dialog's modal loop drive the slide show. The picture list and its
// times live in the shared setup parameters, while m_posPicture and m_csPictureFile hold the place
// in the show.
#define SPLASH_PICTURE_FOLDER "SSFile"
#define SPLASH_CAB_NAME "Splash.cab"
#define SPLASH_FOLDER_NAME "Splash"
#define SPLASH_IMAGE_FOLDER "SplashScreenImage"

} // namespace

// Leaves the library handle NULL, so FreeCustomDll has nothing to free after it.
void CCustomDlg::LoadCustomDll(SETUP_PARMS* pSetupParms)
{
    m_pSetupParms = pSetupParms;
    m_hCstmDll = NULL;
}

// Clearing the handle makes a second call harmless.
void CCustomDlg::FreeCustomDll()
{
    if (m_hCstmDll != NULL)
        FreeLibrary(m_hCstmDll);
    m_hCstmDll = NULL;
}

CSetupDlg::CSetupDlg(SETUP_PARMS* pSetupParms, CWnd* pParentWnd)
    : CDialog(IDD_SETUP_SPLASH, pParentWnd, pSetupParms->hResInstance)
{
    m_pSetupParms = pSetupParms;
    // This name must be set before PrepareSplashPictures, because GetSavedSplashFolder builds its
    // path from it.
    pSetupParms->SplashCfg.csSplashPicture = SPLASH_PICTURE_FOLDER;
    LoadCustomDll(pSetupParms);
    PrepareSplashPictures();
}

CSetupDlg::~CSetupDlg()
{
    FreeCustomDll();
}

// Returns the path without a closing backslash: PrepareSplashPictures appends one,
// DeleteSavedSplashFolder uses it bare.
CString CSetupDlg::GetSavedSplashFolder() const
{
    CRegistryKey key(HKEY_LOCAL_MACHINE, GetSystemKeyView());
    CString csProgramFiles;
    key.ReadString("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", csProgramFiles);
    return csProgramFiles + "\\Telvoric\\" + m_pSetupParms->SplashCfg.csSplashPicture;
}

// Chooses one source of pictures in a fixed order: the configured file, then the cabinet, then the
// picture folder. The time for each picture can be worked out only after the list is complete and
// the configuration has been read.
void CSetupDlg::PrepareSplashPictures()
{
    LOG_SCOPE("CSetupDlg::PrepareSplashPictures");
    SETUP_PARMS* sp = m_pSetupParms;
    SPLASH_CFG& cfg = sp->SplashCfg;
    cfg.bSplashShown = 0;
    // Until a packed program has extracted its package, the folder it was started from is only
    // where it lies: no picture of it is shown.
    if ((sp->dwMode & INSTALL_MODE) && (sp->dwMode & INSTALL_SELF_EXTRACT_MODE)) {
        _log.Exit("CSetupDlg::PrepareSplashPictures : a packed program shows no picture of its folder");
        return;
    }
    // An install takes the pictures from its source folder, any other mode from the folder saved
    // under Program Files.
    CString csFolder = (sp->dwMode & INSTALL_MODE) ? CString(sp->szSetupSrcDir) : GetSavedSplashFolder() + "\\";
    if (!sp->FileCfgParms.csSplashScreenFile.IsEmpty()) {
        cfg.lstSplashPictures.AddTail(sp->FileCfgParms.csSplashScreenFile);
        m_posPicture = cfg.lstSplashPictures.GetHeadPosition();
        cfg.bSplashShown = 1;
    } else if (LoadSplashFromCab(csFolder) || LoadSplashFromFolder(csFolder)) {
        cfg.bSplashShown = 1;
    }
    if (cfg.lstSplashPictures.IsEmpty())
        return;
    SortSplashPictures();
    ReadSplashScreenCfg(csFolder);
    DWORD dwTotal = (sp->dwMode & INSTALL_MODE) ? cfg.dwDisplayInstallTimeOut : cfg.dwDisplayUninstallTimeOut;
    // The empty list has already returned, so the divisor is at least 1. A total of 60000 ms over
    // 4 pictures gives 15000 ms each.
    cfg.dwPictureTime = dwTotal / static_cast<DWORD>(cfg.lstSplashPictures.GetCount());
    // Sets the first file name now, so that the first paint has a picture to load.
    NextSplashPicture();
    _log.Exit("CSetupDlg::PrepareSplashPictures : pictures = %d, dwPictureTime = %lu",
              static_cast<int>(cfg.lstSplashPictures.GetCount()), cfg.dwPictureTime);
}

BOOL CSetupDlg::LoadSplashFromCab(const CString& csFolder)
{
    LOG_SCOPE("CSetupDlg::LoadSplashFromCab : csFolder = %s", csFolder.GetString());
    const CString csCabinet = csFolder + SPLASH_CAB_NAME;
    if (!CFileUtils().IsFileExist(csCabinet)) {
        _log.Exit("CSetupDlg::LoadSplashFromCab : no %s, bRetVal = 0", SPLASH_CAB_NAME);
        return FALSE;
    }
    // A fresh folder open to administrators only, removed with the run's other temporary folders:
    // a folder of that name that someone else made is neither emptied nor shown from.
    CString csImages;
    if (!CreateFreshTrackedTempFolder(SPLASH_IMAGE_FOLDER, csImages)) {
        _log.Failure("no folder for the pictures of %s", csCabinet.GetString());
        return FALSE;
    }
    csImages += "\\";
    CCabFile cabinet;
    if (!cabinet.ExtractCabFile(csCabinet, csImages, NULL)) {
        _log.Failure("%s not extracted into %s", csCabinet.GetString(), csImages.GetString());
        return FALSE;
    }
    CStringList& pictures = m_pSetupParms->SplashCfg.lstSplashPictures;
    GetFileList(pictures, csImages + "*.*", FALSE, TRUE, TRUE);
    m_posPicture = pictures.GetHeadPosition();
    _log.Exit("CSetupDlg::LoadSplashFromCab : %d files in %s, bRetVal = 1", static_cast<int>(pictures.GetCount()),
              csImages.GetString());
    return TRUE;
}

BOOL CSetupDlg::LoadSplashFromFolder(const CString& csFolder)
{
    CFileUtils files;
    // The folder for the current mode is preferred; if it does not exist, the common parent folder
    // serves both modes.
    CString csDir = csFolder + SPLASH_FOLDER_NAME "\\" + ((m_pSetupParms->dwMode & INSTALL_MODE) ? "Install" : "Uninstall");
    if (!files.IsFolderExist(csDir))
        csDir = csFolder + SPLASH_FOLDER_NAME;
    CStringList& pictures = m_pSetupParms->SplashCfg.lstSplashPictures;
    GetFileList(pictures, csDir + "\\*.jpg", FALSE, TRUE, TRUE);
    GetFileList(pictures, csDir + "\\*.png", FALSE, TRUE, TRUE);
    m_posPicture = pictures.GetHeadPosition();
    return !pictures.IsEmpty();
}

// Sorts the texts in place, ignoring case, so that JPEG and PNG files found by separate searches
// form one sequence. The comparison is by character, not by number: 10.jpg comes before 2.jpg.
// From c, a, b the first pass yields a, c, b and the second a, b, c.
void CSetupDlg::SortSplashPictures()
{
    CStringList& pictures = m_pSetupParms->SplashCfg.lstSplashPictures;
    for (POSITION pos = pictures.GetHeadPosition(); pos != NULL; pictures.GetNext(pos)) {
        POSITION later = pos;
        pictures.GetNext(later);
        while (later != NULL) {
            POSITION current = later;
            const CString& csLater = pictures.GetNext(later);
            const CString& csHere = pictures.GetAt(pos);
            if (_mbsicmp(reinterpret_cast<const unsigned char*>(csLater.GetString()),
                         reinterpret_cast<const unsigned char*>(csHere.GetString())) < 0) {
                // A copy is kept because the text at pos is overwritten before it is written to
                // the later place.
                CString csSwap = csHere;
                pictures.SetAt(pos, csLater);
                pictures.SetAt(current, csSwap);
                // After a swap the scan restarts behind pos. It still ends, because each swap
                // leaves a strictly smaller text at pos.
                later = pos;
                pictures.GetNext(later);
            }
        }
    }
}

void CSetupDlg::ReadSplashScreenCfg(const CString& csFolder)
{
    SPLASH_CFG& cfg = m_pSetupParms->SplashCfg;
    // The defaults go in before the configuration is read, so that reading starts from known
    // times.
    cfg.dwDisplayInstallTimeOut = SPLASH_DEFAULT_TIME_OUT_MS;
    cfg.dwDisplayUpgradeTimeOut = SPLASH_DEFAULT_TIME_OUT_MS;
    cfg.dwDisplayUninstallTimeOut = SPLASH_DEFAULT_TIME_OUT_MS;
    CINIFile::GetSplashScreenCfgParms(csFolder + SPLASH_FOLDER_NAME "\\", &cfg);
}

// Takes the current picture and moves the position on. After the last picture the position is
// NULL, and the next call starts again at the head.
void CSetupDlg::NextSplashPicture()
{
    CStringList& pictures = m_pSetupParms->SplashCfg.lstSplashPictures;
    if (pictures.IsEmpty())
        return;
    if (m_posPicture == NULL)
        m_posPicture = pictures.GetHeadPosition();
    m_csPictureFile = pictures.GetNext(m_posPicture);
}

void CSetupDlg::DeleteSavedSplashFolder()
{
    CString csFolder = GetSavedSplashFolder();
    CFileUtils().DeleteFolder(csFolder.GetString(), DELETE_UPPER_FOLDERS);
}

BOOL CSetupDlg::OnInitDialog()
{
    // The setup is left to the first tick, so this handler returns and the dialog can finish
    // opening.
    m_nTimerID = SetTimer(SPLASH_TIMER, SPLASH_TIMER_MS);
    return TRUE;
}

void CSetupDlg::OnTimer(UINT_PTR nIDEvent)
{
    (void)nIDEvent;
    if (!m_bStarted) {
        // Set before the run, because RunSetupDlg lets further ticks in while it waits and they
        // must not start a second setup.
        m_bStarted = TRUE;
        RunSetupDlg();
        // The saved pictures may be shown throughout an uninstall, so their folder goes only after
        // the run.
        if (m_pSetupParms->dwMode & UNINSTALL_MODE)
            DeleteSavedSplashFolder();
        EndDialog(IDOK);
        return;
    }
    // The show stands still while the licence agreement phase is active.
    if (!m_bRunning || m_pSetupParms->dwRunPhase == RUN_PHASE_EULA)
        return;
    m_dwElapsed += SPLASH_TIMER_MS;
    // Time is counted in whole ticks, so a picture time of 8571 ms changes the picture at 9000 ms.
    if (m_dwElapsed >= m_pSetupParms->SplashCfg.dwPictureTime) {
        NextSplashPicture();
        RedrawWindow(m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        m_dwElapsed = 0;
    }
}

BOOL CSetupDlg::OnPaint()
{
    PAINTSTRUCT paint = {};
    HDC hdc = BeginPaint(m_hWnd, &paint);
    // The file is loaded at each paint, so a new m_csPictureFile and a redraw are enough to change
    // the picture.
    if (m_Picture.Load(m_csPictureFile.GetString())) {
        RECT work = {};
        int nWidth = GetSystemMetrics(SM_CXSCREEN);
        int nHeight = GetSystemMetrics(SM_CYSCREEN);
        if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
            nWidth = work.right;
            nHeight = work.bottom;
        }
        SIZE size = m_Picture.GetImageSize(hdc);
        // The window takes the picture's size. With limits of 1920 by 1040, a picture of 800 by
        // 600 is placed at 560, 220.
        SetWindowPos(NULL, nWidth / 2 - size.cx / 2, nHeight / 2 - size.cy / 2, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        RECT rc = {0, 0, size.cx, size.cy};
        m_Picture.Render(hdc, rc, nullptr);
    }
    // EndPaint is needed even when no picture loaded, since it closes the BeginPaint above.
    EndPaint(m_hWnd, &paint);
    return TRUE;
}

// Blocks until the setup has ended. m_bRunning lets OnTimer advance the pictures from here on.
void CSetupDlg::RunSetupDlg()
{
    LOG_SCOPE("CSetupDlg::RunSetupDlg");
    m_bRunning = TRUE;
    SETUP_PARMS* sp = m_pSetupParms;
    if (sp->dwMode & SILENT_MODE) {
        CStatusDlg dlg(sp, nullptr);
        dlg.RunSilent();
        return;
    }
    // The forced pre-install step runs to its return before the progress dialog opens; a silent
    // run has already left and does not reach it.
    if (sp->ePreInstallMode == PREINSTALL_FORCED_CONTINUED || sp->ePreInstallMode == PREINSTALL_FORCED_POST_REGRUN)
        GetInstallEngine()->SetupInstallForcePreInstall(sp);
    CStatusDlg dlg(sp, nullptr);
    dlg.DoModal();
}
