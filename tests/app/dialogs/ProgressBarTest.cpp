// The progress bar's percentage and its two-coloured painting, read back from a bitmap.
#include "app/dialogs/ProgressBar.h"

#include <gtest/gtest.h>

namespace {

// Checks the progress bar's arithmetic directly and its painting by reading pixels back from
// memory. BarCanvas supplies the window a bar attaches to and a separate 200 by 40 bitmap that
// DrawOn paints, so nothing has to appear on the screen. The SetPos test needs the window but
// reads the text instead of pixels.
const int kWidth = 200;
const int kHeight = 40;

// A hidden static control of the bar's size, and a bitmap of that size to paint on.
class BarCanvas {
public:
    BarCanvas()
    {
        m_hWnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, kWidth, kHeight, NULL, NULL,
                                 GetModuleHandleA(NULL), NULL);
        m_hdc = CreateCompatibleDC(NULL);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kWidth;
        // A negative height makes the bitmap top-down, with its first row in memory at the top.
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pBits = nullptr;
        m_hBitmap = CreateDIBSection(m_hdc, &info, DIB_RGB_COLORS, &pBits, NULL, 0);
        // The DC's original bitmap is kept because it has to be selected back before the new one
        // can be deleted.
        m_hOld = SelectObject(m_hdc, m_hBitmap);
    }
    ~BarCanvas()
    {
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first, then the bitmap and the DC are freed.
        SelectObject(m_hdc, m_hOld);
        DeleteObject(m_hBitmap);
        DeleteDC(m_hdc);
        if (m_hWnd != NULL)
            DestroyWindow(m_hWnd);
    }
    HWND Window() const { return m_hWnd; }
    HDC Dc() const { return m_hdc; }
    COLORREF At(int x, int y) const { return GetPixel(m_hdc, x, y); }

private:
    HWND m_hWnd = NULL;
    HDC m_hdc = NULL;
    HBITMAP m_hBitmap = NULL;
    HGDIOBJ m_hOld = NULL;
};

const COLORREF kWhite = RGB(255, 255, 255);

} // namespace

struct PercentCase {
    int nMax;
    int nPos;
    int nPercent;
};

TEST(ProgressBar, PercentOfTheRangeAndZeroOutsideIt)
{
    // The result is cut, not rounded: 99 of 200 is 49.5 and gives 49. A position above the maximum
    // gives 0 instead of being held at 100, and so does a maximum of zero or below.
    const PercentCase cases[] = {
        {100, 0, 0}, {100, 1, 1}, {100, 50, 50}, {100, 100, 100}, {200, 99, 49},
        {100, 101, 0}, {100, 110, 0}, {0, 0, 0}, {0, 5, 0}, {-5, -10, 0},
    };
    for (const PercentCase& c : cases)
        EXPECT_EQ(c.nPercent, ProgressBar::GetPercent(c.nMax, c.nPos)) << c.nMax << "/" << c.nPos;
}

struct PaintCase {
    const char* name;
    int nPos;
    COLORREF left;    // a pixel near the left edge, in the margin above the text
    COLORREF right;   // the same near the right edge
};

TEST(ProgressBar, TheFilledPartIsLightBlueTheRestWhite)
{
    BarCanvas canvas;
    ASSERT_NE(nullptr, canvas.Window());
    const PaintCase cases[] = {
        {"empty", 0, kWhite, kWhite},
        {"half", 50, PROGRESS_BAR_FILL_COLOR, kWhite},
        {"full", 100, PROGRESS_BAR_FILL_COLOR, PROGRESS_BAR_FILL_COLOR},
    };
    for (const PaintCase& c : cases) {
        ProgressBar bar;
        bar.Attach(canvas.Window(), TRUE);
        // Black is neither expected colour, so a pixel DrawOn leaves unpainted fails the check
        // instead of passing on the previous case's paint.
        PatBlt(canvas.Dc(), 0, 0, kWidth, kHeight, BLACKNESS);
        bar.DrawOn(canvas.Dc(), 100, c.nPos, "50%");
        // The samples are at x 1 and x 198. At 50 of 100 the fill should end near x 100, so the
        // two fall on opposite sides of it.
        EXPECT_EQ(c.left, canvas.At(1, 2)) << c.name;
        EXPECT_EQ(c.right, canvas.At(kWidth - 2, 2)) << c.name;
    }
}

TEST(ProgressBar, SetPosShowsThePercentageText)
{
    BarCanvas canvas;
    ProgressBar bar;
    bar.Attach(canvas.Window(), TRUE);
    EXPECT_EQ(0, bar.SetPos(100, 0));
    EXPECT_STREQ("0%", bar.GetText().GetString());
    // The same bar is moved from one end of the range to the other, so the second text also shows
    // that the first one was replaced.
    EXPECT_EQ(100, bar.SetPos(100, 100));
    EXPECT_STREQ("100%", bar.GetText().GetString());
}
