// Painting the progress bar: two clipped, opaque text runs that split the control at the position.
#include "app/dialogs/ProgressBar.h"

#include "foundation/log/LogScope.h"

// Paints a percentage bar into a window given to Attach, which also measures the client area once,
// so a later resize needs another Attach. SetPos computes the percentage, keeps it as text and
// passes it to Draw, which borrows a device context for DrawOn. With no usable window the
// rectangle is empty and Draw returns early.
void ProgressBar::Attach(HWND hWnd, BOOL bShowText)
{
    LOG_SCOPE("ProgressBar::Attach : bShowText = %d", bShowText);
    m_pWnd = hWnd;
    if (hWnd == NULL || !GetClientRect(hWnd, &m_rect))
        SetRectEmpty(&m_rect);
    m_bShowText = bShowText;
}

int ProgressBar::GetPercent(int nMax, int nPos)
{
    // The quotient is cut, not rounded: 1 of 3 gives 33, and 50 of 200 gives 25.
    if (nMax > 0 && nPos != 0 && nMax >= nPos)
        return nPos * 100 / nMax;
    return 0;
}

int ProgressBar::SetPos(int nMax, int nPos)
{
    LOG_SCOPE("ProgressBar::SetPos : nMax = %d, nPos = %d", nMax, nPos);
    int nPercent = GetPercent(nMax, nPos);
    m_strText.Format("%d%%", nPercent);
    Draw(nMax, nPos, m_strText);
    _log.Exit("ProgressBar::SetPos : nPercent = %d", nPercent);
    return nPercent;
}

void ProgressBar::Draw(int nMax, int nPos, const CString& csText)
{
    LOG_SCOPE("ProgressBar::Draw : nMax = %d, nPos = %d", nMax, nPos);
    // A zero maximum would divide by zero in DrawOn, so nothing is painted.
    if (nMax == 0 || m_pWnd == NULL)
        return;
    HDC hdc = GetDC(m_pWnd);
    if (hdc == NULL) {
        _log.Failure("ProgressBar::Draw : GetDC failed, error = %lu", GetLastError());
        return;
    }
    DrawOn(hdc, nMax, nPos, csText);
    ReleaseDC(m_pWnd, hdc);
}

void ProgressBar::DrawOn(HDC hdc, int nMax, int nPos, const CString& csText)
{
    LOG_SCOPE("ProgressBar::DrawOn : nMax = %d, nPos = %d", nMax, nPos);
    if (nMax == 0)
        return;
    const int nWidth = m_rect.right - m_rect.left;
    const int nHeight = m_rect.bottom - m_rect.top;
    HFONT hFont = CreateFontA(nHeight - PROGRESS_BAR_FONT_MARGIN, 0, 0, 0, PROGRESS_BAR_FONT_WEIGHT, FALSE, FALSE,
                              FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH, NULL);
    if (hFont == NULL) {
        _log.Failure("ProgressBar::DrawOn : CreateFont failed");
        return;
    }
    HGDIOBJ hOldFont = SelectObject(hdc, hFont);
    if (hOldFont == NULL || hOldFont == HGDI_ERROR) {
        _log.Failure("ProgressBar::DrawOn : the font cannot be selected");
        DeleteObject(hFont);
        return;
    }
    SetTextAlign(hdc, TA_LEFT);

    SIZE sizePercent = {};
    GetTextExtentPoint32A(hdc, "%", 1, &sizePercent);
    const CString csShown = m_bShowText ? csText : CString();
    const int nLen = csShown.GetLength();
    // Each character is counted as wide as the percent sign, so the centring is approximate. With
    // a left edge of 0, a width of 300, the text "50%" and a sign 16 wide, x is 150 - 24 = 126.
    const int x = m_rect.left + (nWidth / 2 - nLen * sizePercent.cx / 2);
    const int y = m_rect.top + PROGRESS_BAR_TEXT_TOP;
    // The product is taken in 64 bits so that it cannot overflow. Width 300 at 25 of 100 splits at
    // 75.
    const int nSplit = m_rect.left + static_cast<int>(static_cast<LONGLONG>(nWidth) * nPos / nMax);

    RECT rcFilled = {m_rect.left, m_rect.top, nSplit, m_rect.bottom};
    SetBkColor(hdc, PROGRESS_BAR_FILL_COLOR);
    SetTextColor(hdc, RGB(255, 255, 255));
    // Both runs draw the same text at the same point, each clipped to its side, so a character on
    // the split changes colour partway. The opaque flag fills the rectangle even when the text is
    // empty.
    ExtTextOutA(hdc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rcFilled, csShown.GetString(), nLen, NULL);

    RECT rcEmpty = {nSplit, m_rect.top, m_rect.right, m_rect.bottom};
    SetBkColor(hdc, RGB(255, 255, 255));
    SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
    ExtTextOutA(hdc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rcEmpty, csShown.GetString(), nLen, NULL);

    // A font must not be deleted while selected, so the old one goes back first.
    SelectObject(hdc, hOldFont);
    DeleteObject(hFont);
}
