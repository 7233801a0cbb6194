// The program's entry point: everything it does lives in the libraries below.
#include "app/SetupMain.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR pszCmdLine, int)
{
    return SetupMain(hInstance, pszCmdLine);
}
