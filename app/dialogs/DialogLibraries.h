// The system libraries the dialogs' controls come from (list view, rich edit, GDI+), loaded at run
// time from the system folder: none of them may be imported, the program runs from download folders.
#pragma once

#include <windows.h>

// Registers the list-view and rich-edit window classes; safe to call more than once.
void LoadDialogLibraries();

// The GDI+ flat functions the picture control uses; NULL members when GDI+ is missing.
struct GDIPLUS_API {
    int(WINAPI* pfnStartup)(ULONG_PTR* pToken, const void* pInput, void* pOutput);
    void(WINAPI* pfnShutdown)(ULONG_PTR token);
    int(WINAPI* pfnCreateFromHDC)(HDC hdc, void** ppGraphics);
    int(WINAPI* pfnDeleteGraphics)(void* pGraphics);
    int(WINAPI* pfnLoadImageFromStream)(IStream* pStream, void** ppImage);
    int(WINAPI* pfnDisposeImage)(void* pImage);
    int(WINAPI* pfnDrawImageRectI)(void* pGraphics, void* pImage, INT x, INT y, INT cx, INT cy);
};
const GDIPLUS_API& GetGdiplusApi();
