// Pictures through OleLoadPicture, looked up at run time in the system's oleaut32.dll.
#include "app/dialogs/OlePicture.h"

#include "foundation/core/SystemExports.h"

#include <vector>

namespace {

// Loads a picture from a stream or a file, measures it in pixels and draws it. The file overload
// copies the file into global memory, wraps that in a stream and passes it to the stream overload,
// which replaces the picture held so far. The object owns one reference to the picture until Free
// or the next load, and m_hr keeps the result of the last load or drawing call.
typedef HRESULT(WINAPI* PFN_OLE_LOAD_PICTURE)(IStream*, LONG, BOOL, REFIID, void**);

const LONG HIMETRIC_PER_INCH = 2540;

// IID_IPicture, named here so that no import library is needed for it.
const IID kIIDPicture = {0x7bf80980, 0xbf32, 0x101a, {0x8b, 0xbb, 0x00, 0xaa, 0x00, 0x30, 0x0c, 0xab}};

} // namespace

void COlePicture::Free()
{
    if (m_spIPicture != nullptr) {
        m_spIPicture->Release();
        m_spIPicture = nullptr;
    }
}

BOOL COlePicture::Load(IStream* pStream)
{
    // The old picture goes first, so after a failed load the object holds none.
    Free();
    auto pfnLoad = GetKeptSystemLibraryExportAs<PFN_OLE_LOAD_PICTURE>("oleaut32.dll", "OleLoadPicture");
    if (pfnLoad == NULL)
        return FALSE;
    void* pPicture = nullptr;
    m_hr = pfnLoad(pStream, 0, FALSE, kIIDPicture, &pPicture);
    m_spIPicture = static_cast<IPicture*>(pPicture);
    return SUCCEEDED(m_hr) && m_spIPicture != nullptr;
}

BOOL COlePicture::Load(LPCSTR pszPath)
{
    HANDLE hFile = CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD dwSize = GetFileSize(hFile, NULL);
    HGLOBAL hData = (dwSize != INVALID_FILE_SIZE && dwSize != 0) ? GlobalAlloc(GMEM_MOVEABLE, dwSize) : NULL;
    BOOL bRead = FALSE;
    if (hData != NULL) {
        DWORD dwRead = 0;
        void* pData = GlobalLock(hData);
        // A short read counts as a failure, so no partly filled block reaches the decoder.
        bRead = ReadFile(hFile, pData, dwSize, &dwRead, NULL) && dwRead == dwSize;
        GlobalUnlock(hData);
    }
    CloseHandle(hFile);
    if (!bRead) {
        if (hData != NULL)
            GlobalFree(hData);
        return FALSE;
    }
    IStream* pStream = nullptr;
    // TRUE hands the memory block to the stream, which frees it with its last reference. Only when
    // this call fails is the block still ours to free.
    if (FAILED(CreateStreamOnHGlobal(hData, TRUE, &pStream))) {
        GlobalFree(hData);
        return FALSE;
    }
    BOOL bLoaded = Load(pStream);
    pStream->Release();
    return bLoaded;
}

SIZE COlePicture::GetImageSize(HDC hdc) const
{
    SIZE size = {0, 0};
    if (m_spIPicture == nullptr)
        return size;
    OLE_XSIZE_HIMETRIC cx = 0;
    OLE_YSIZE_HIMETRIC cy = 0;
    m_spIPicture->get_Width(&cx);
    m_spIPicture->get_Height(&cy);
    HDC hScreen = hdc != NULL ? hdc : GetDC(NULL);
    // The picture reports its size in hundredths of a millimetre, 2540 to the inch: a width of
    // 1270 at 96 dots per inch gives 48 pixels.
    size.cx = MulDiv(cx, GetDeviceCaps(hScreen, LOGPIXELSX), HIMETRIC_PER_INCH);
    size.cy = MulDiv(cy, GetDeviceCaps(hScreen, LOGPIXELSY), HIMETRIC_PER_INCH);
    if (hdc == NULL)
        ReleaseDC(NULL, hScreen);
    return size;
}

BOOL COlePicture::Render(HDC hdc, RECT rc, const RECT* prcBounds)
{
    if (m_spIPicture == nullptr)
        return FALSE;
    // An all-zero rectangle asks for the picture's natural size at the top left corner.
    if (rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0) {
        SIZE size = GetImageSize(hdc);
        rc.right = size.cx;
        rc.bottom = size.cy;
    }
    OLE_XSIZE_HIMETRIC cx = 0;
    OLE_YSIZE_HIMETRIC cy = 0;
    m_spIPicture->get_Width(&cx);
    m_spIPicture->get_Height(&cy);
    // The source's vertical axis points up while the target's points down, so the source starts at
    // cy and runs by -cy; otherwise the picture would be upside down. The result goes to m_hr, and
    // the return value only says that there was a picture to draw.
    m_hr = m_spIPicture->Render(hdc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0, cy, cx, -cy,
                                prcBounds);
    return TRUE;
}
