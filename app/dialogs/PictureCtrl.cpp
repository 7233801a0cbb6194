// The picture control: the image bytes live in a memory stream, GDI+ decodes them at each paint.
#include "app/dialogs/PictureCtrl.h"

#include "app/dialogs/DialogLibraries.h"
#include "foundation/log/LogScope.h"

#include <cstring>

namespace {

// Draws a picture from a module resource through GDI+ functions reached by a table of pointers,
// whose start-up structure is declared here. The constructor starts GDI+ and keeps its token.
// LoadFromResource copies the resource into a memory stream, and DrawItem decodes that stream
// afresh at each paint and stretches it over the client area. A zero token or a missing stream
// makes DrawItem return without painting.
struct GDIPLUS_STARTUP_INPUT {
    UINT32 GdiplusVersion;
    void* DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};

} // namespace

CPictureCtrl::CPictureCtrl()
{
    const GDIPLUS_API& api = GetGdiplusApi();
    GDIPLUS_STARTUP_INPUT input = {1, nullptr, FALSE, FALSE};
    // GDI+ returns 0 for success. A zero token records that start-up failed, and both DrawItem and
    // the destructor test it.
    if (api.pfnStartup == NULL || api.pfnStartup(&m_gdiplusToken, &input, nullptr) != 0)
        m_gdiplusToken = 0;
}

CPictureCtrl::~CPictureCtrl()
{
    FreeData();
    const GDIPLUS_API& api = GetGdiplusApi();
    if (m_gdiplusToken != 0 && api.pfnShutdown != NULL)
        api.pfnShutdown(m_gdiplusToken);
}

void CPictureCtrl::PreSubclassWindow()
{
    // The static type bits are replaced rather than added to, because they form one value and not
    // separate flags. Owner-draw makes the parent receive WM_DRAWITEM, which it hands to DrawItem.
    if (m_hWnd != NULL)
        ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
}

void CPictureCtrl::FreeData()
{
    m_bIsPicLoaded = FALSE;
    if (m_pStream != nullptr) {
        m_pStream->Release();
        m_pStream = nullptr;
    }
}

BOOL CPictureCtrl::LoadFromResource(HMODULE hModule, LPCSTR pszName, LPCSTR pszType)
{
    LOG_SCOPE("CPictureCtrl::LoadFromResource");
    SetLastError(ERROR_SUCCESS);
    // The old picture goes first, so a failed load leaves the control empty.
    FreeData();
    HRSRC hResource = FindResourceA(hModule, pszName, pszType);
    DWORD dwSize = hResource != NULL ? SizeofResource(hModule, hResource) : 0;
    HGLOBAL hLoaded = dwSize != 0 ? LoadResource(hModule, hResource) : NULL;
    const void* pBytes = hLoaded != NULL ? LockResource(hLoaded) : nullptr;
    if (pBytes == nullptr) {
        _log.Failure("the image resource was not found, error = %lu", GetLastError());
        return FALSE;
    }
    // The stream owns its own copy (freed on release); the bytes are written into it.
    IStream* pStream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(NULL, TRUE, &pStream);
    ULONG ulWritten = 0;
    if (SUCCEEDED(hr))
        hr = pStream->Write(pBytes, dwSize, &ulWritten);
    if (FAILED(hr) || ulWritten != dwSize) {
        SetLastError(static_cast<DWORD>(hr));
        if (pStream != nullptr)
            pStream->Release();
        _log.Failure("the image stream could not be made, hr = 0x%lx", static_cast<unsigned long>(hr));
        return FALSE;
    }
    m_pStream = pStream;
    m_bIsPicLoaded = TRUE;
    if (m_hWnd != NULL) {
        Invalidate(TRUE);
        UpdateWindow();
    }
    return TRUE;
}

void CPictureCtrl::DrawItem(const DRAWITEMSTRUCT* pItem)
{
    const GDIPLUS_API& api = GetGdiplusApi();
    if (!m_bIsPicLoaded || m_gdiplusToken == 0 || api.pfnCreateFromHDC == NULL)
        return;
    // Writing leaves the stream position at the end and decoding moves it too, so each paint
    // rewinds before reading.
    LARGE_INTEGER zero = {};
    m_pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    void* pGraphics = nullptr;
    void* pImage = nullptr;
    if (api.pfnCreateFromHDC(pItem->hDC, &pGraphics) == 0 && api.pfnLoadImageFromStream(m_pStream, &pImage) == 0) {
        RECT rc = {};
        GetClientRect(&rc);
        api.pfnDrawImageRectI(pGraphics, pImage, 0, 0, rc.right - rc.left, rc.bottom - rc.top);
    }
    // Either object may exist without the other when a step failed, so each is released on its own
    // test.
    if (pImage != nullptr)
        api.pfnDisposeImage(pImage);
    if (pGraphics != nullptr)
        api.pfnDeleteGraphics(pGraphics);
}
