// Keeps the prefix's desktop in use for a whole test run. Wine starts its desktop process
// (explorer.exe) from the first program that needs the desktop and ends it a few seconds after the
// last one lets go. Started by the run script before any test, with no handles of a test's, this
// program makes sure the desktop process is started by the run, not by a test whose output pipe
// it would then hold open until the run ends. It ends with the prefix's server.
#include <windows.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = hInstance;
    wc.lpszClassName = "TestBedDesktopKeeper";
    RegisterClassA(&wc);
    // Never shown: it only holds the desktop.
    CreateWindowA(wc.lpszClassName, "TestBedDesktopKeeper", WS_OVERLAPPED, 0, 0, 1, 1, NULL, NULL, hInstance,
                  NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
