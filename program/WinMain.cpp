// The program's entry point: everything it does lives in the application object below.
#include "app/CSetupApp.h"
#include "firmware/hid/QvAudioHidDevConnector.h"
#include "foundation/core/SystemExports.h"
#include "framework/CWinApp.h"

// Built after the two logs (they have a higher construction priority) and destroyed before them.
CSetupApp theApp;

// The firmware library's program-wide device connector, built here after theApp and so destroyed
// before it: at the end of the process it releases the codec it still holds while the application
// object and the logs are still there.
[[maybe_unused]] static QvAudioHidDevConnector& s_connector = QvAudioHidDevTheConnector();

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR pszCmdLine, int)
{
    // Before anything can load a library: never from the (often downloaded-to) program folder.
    RestrictLibrarySearchToSystemFolder();
    return AfxWinMain(hInstance, pszCmdLine);
}
