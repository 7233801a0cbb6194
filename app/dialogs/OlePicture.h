// A picture file (JPEG, GIF, BMP and the other formats of the system's OLE picture loader) that
// renders at its natural size.
#pragma once

#include "framework/CString.h"

#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

class COlePicture {
public:
    COlePicture() = default;
    ~COlePicture() { Free(); }
    COlePicture(const COlePicture&) = delete;
    COlePicture& operator=(const COlePicture&) = delete;

    BOOL Load(LPCSTR pszPath);
    BOOL Load(IStream* pStream);
    // The size in device pixels of the device context (the screen's when NULL); (0, 0) without a picture.
    SIZE GetImageSize(HDC hdc = NULL) const;
    // An empty rectangle means the picture's own size at (0, 0).
    BOOL Render(HDC hdc, RECT rc, const RECT* prcBounds = nullptr);
    void Free();

    IPicture* m_spIPicture = nullptr;
    HRESULT m_hr = S_OK;
};
