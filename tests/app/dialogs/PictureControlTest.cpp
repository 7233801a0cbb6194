// The picture control: the image resource drawn stretched over the control, nothing without one.
#include "app/dialogs/PictureCtrl.h"
#include "app/dialogs/SetupResources.h"

#include <gtest/gtest.h>

namespace {

// Draws the control into a bitmap of its size the way its dialog passes WM_DRAWITEM on.
COLORREF DrawAndSample(CPictureCtrl& picture, int x, int y)
{
    HDC hScreen = GetDC(NULL);
    HDC hdc = CreateCompatibleDC(hScreen);
    RECT rc = {};
    picture.GetClientRect(&rc);
    HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, rc.right, rc.bottom);
    HGDIOBJ hOld = SelectObject(hdc, hBitmap);
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_STATIC;
    item.hwndItem = picture.m_hWnd;
    item.hDC = hdc;
    item.rcItem = rc;
    picture.DrawItem(&item);
    COLORREF color = GetPixel(hdc, x, y);
    SelectObject(hdc, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hdc);
    ReleaseDC(NULL, hScreen);
    return color;
}

} // namespace

TEST(PictureControl, DrawsTheImageResourceStretchedAndNothingWithoutIt)
{
    HWND hWnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 240, 600, NULL, NULL, GetModuleHandleA(NULL), NULL);
    ASSERT_NE(hWnd, static_cast<HWND>(NULL));
    {
        CPictureCtrl picture;
        picture.Attach(hWnd);
        EXPECT_EQ(GetWindowLongA(hWnd, GWL_STYLE) & SS_TYPEMASK, SS_OWNERDRAW);

        EXPECT_FALSE(picture.LoadFromResource(GetModuleHandleA(NULL), MAKEINTRESOURCEA(9999), RT_IMAGE_NAME));
        EXPECT_EQ(DrawAndSample(picture, 120, 300), RGB(0, 0, 0)) << "nothing is drawn without a picture";

        ASSERT_TRUE(picture.LoadFromResource(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_STATUS_BANNER), RT_IMAGE_NAME));
        // The banner is 120 x 300 with a light disc at its centre and a blue ground; twice the size,
        // the disc is at the centre of the control and the corners stay blue.
        COLORREF centre = DrawAndSample(picture, 120, 300);
        EXPECT_GT(GetRValue(centre), 200) << "the disc at the centre";
        COLORREF corner = DrawAndSample(picture, 4, 590);
        EXPECT_GT(GetBValue(corner), GetRValue(corner) + 60) << "blue ground near the bottom corner";

        picture.FreeData();
        EXPECT_FALSE(picture.IsPictureLoaded());
        EXPECT_EQ(DrawAndSample(picture, 120, 300), RGB(0, 0, 0));
    }
    DestroyWindow(hWnd);
}
