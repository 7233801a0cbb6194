// A static control that draws an image resource (a bitmap file of type "IMAGE") stretched to its
// client area with GDI+.
#pragma once

#include "framework/CWnd.h"

#include <objidl.h>
#include <windows.h>

class CPictureCtrl : public CStatic {
public:
    CPictureCtrl();
    ~CPictureCtrl() override;

    // Copies the resource's bytes into the control's stream and redraws; FALSE on any failure.
    BOOL LoadFromResource(HMODULE hModule, LPCSTR pszName, LPCSTR pszType);
    void FreeData();
    // WM_DRAWITEM of the control, passed on by its dialog.
    void DrawItem(const DRAWITEMSTRUCT* pItem);
    void PreSubclassWindow() override;

    BOOL IsPictureLoaded() const { return m_bIsPicLoaded; }

private:
    IStream* m_pStream = nullptr;
    BOOL m_bIsPicLoaded = FALSE;
    ULONG_PTR m_gdiplusToken = 0;
};
