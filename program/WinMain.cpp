// The program's entry point: everything it does lives in the application object below.
#include "app/CSetupApp.h"
#include "foundation/core/SystemExports.h"
#include "framework/CWinApp.h"

// Built after the two logs (they have a higher construction priority) and destroyed before them.
CSetupApp theApp;

// ---- Codec firmware library: its program-wide device connector ----
// Its static connector (QvAudioHidDevConnector) is defined here, after theApp, so that it is built
// after the application object and gone before it. Placeholder: the firmware library is not part
// of this build yet, and nothing holds a device to release.

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR pszCmdLine, int)
{
    // Before anything can load a library: never from the (often downloaded-to) program folder.
    RestrictLibrarySearchToSystemFolder();
    return AfxWinMain(hInstance, pszCmdLine);
}
