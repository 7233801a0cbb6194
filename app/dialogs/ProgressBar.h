// The progress bar the progress dialog paints into one of its static controls: the filled part
// in a light blue with white text, the rest white with the text in the highlight colour, and the
// percentage centred across both.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// The filled part's background.
#define PROGRESS_BAR_FILL_COLOR RGB(160, 190, 220)
// The font is this much lower than the control, and the text this far below its top.
constexpr int PROGRESS_BAR_FONT_MARGIN = 20;
constexpr int PROGRESS_BAR_TEXT_TOP = 10;
constexpr int PROGRESS_BAR_FONT_WEIGHT = FW_BOLD;

class ProgressBar {
public:
    ProgressBar() = default;
    ~ProgressBar() = default;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // The window to paint into; its client rectangle is taken now.
    void Attach(HWND hWnd, BOOL bShowText);
    // pos*100/max, or 0 when max is not positive, pos is 0 or pos lies beyond max.
    static int GetPercent(int nMax, int nPos);
    // Shows the position with its percentage text; returns the percentage.
    int SetPos(int nMax, int nPos);
    // Paints the bar on the attached window.
    void Draw(int nMax, int nPos, const CString& csText);
    // Paints the bar on a device context of the attached window's size (Draw's painting).
    void DrawOn(HDC hdc, int nMax, int nPos, const CString& csText);

    const CString& GetText() const { return m_strText; }

private:
    HWND m_pWnd = NULL;
    CString m_strText;
    RECT m_rect = {};
    BOOL m_bShowText = FALSE;
};
