// Run-time loading of the control libraries from the system folder.
#include "app/dialogs/DialogLibraries.h"

#include "foundation/core/SystemExports.h"

#include <commctrl.h>

// Finds the dialogs' control libraries at run time and keeps what it found for the whole process.
// One function registers window classes and has to run before a dialog template that uses them is
// created; the other hands out a table of GDI+ entry points. Both do their work on the first call
// only.
void LoadDialogLibraries()
{
    static BOOL s_bLoaded = FALSE;
    if (s_bLoaded)
        return;
    // Set before the loads, so a library that fails to load is not tried again by a later call.
    s_bLoaded = TRUE;
    typedef BOOL(WINAPI * PFN_INIT_COMMON_CONTROLS_EX)(const INITCOMMONCONTROLSEX*);
    auto pfnInit = GetKeptSystemLibraryExportAs<PFN_INIT_COMMON_CONTROLS_EX>("comctl32.dll", "InitCommonControlsEx");
    if (pfnInit != NULL) {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        pfnInit(&init);
    }
    // Loading the library registers "RichEdit20W"; it stays for the rest of the process.
    LoadSystemLibrary("riched20.dll");
}

const GDIPLUS_API& GetGdiplusApi()
{
    // The lambda runs once, on the first call. Each export is looked up separately, so a caller
    // has to test the pointers before using them.
    static GDIPLUS_API s_api = [] {
        GDIPLUS_API api = {};
        const char* pszLibrary = "gdiplus.dll";
        api.pfnStartup = GetKeptSystemLibraryExportAs<decltype(api.pfnStartup)>(pszLibrary, "GdiplusStartup");
        api.pfnShutdown = GetKeptSystemLibraryExportAs<decltype(api.pfnShutdown)>(pszLibrary, "GdiplusShutdown");
        api.pfnCreateFromHDC = GetKeptSystemLibraryExportAs<decltype(api.pfnCreateFromHDC)>(pszLibrary, "GdipCreateFromHDC");
        api.pfnDeleteGraphics = GetKeptSystemLibraryExportAs<decltype(api.pfnDeleteGraphics)>(pszLibrary, "GdipDeleteGraphics");
        api.pfnLoadImageFromStream =
            GetKeptSystemLibraryExportAs<decltype(api.pfnLoadImageFromStream)>(pszLibrary, "GdipLoadImageFromStream");
        api.pfnDisposeImage = GetKeptSystemLibraryExportAs<decltype(api.pfnDisposeImage)>(pszLibrary, "GdipDisposeImage");
        api.pfnDrawImageRectI = GetKeptSystemLibraryExportAs<decltype(api.pfnDrawImageRectI)>(pszLibrary, "GdipDrawImageRectI");
        return api;
    }();
    return s_api;
}
