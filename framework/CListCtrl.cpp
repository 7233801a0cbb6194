// List-view messages in their wide forms.
#include "framework/CListCtrl.h"

// Fills LVCOLUMNW and LVITEMW structures and sends them to the control with the wide list-view
// messages. The control keeps the columns, rows and texts; nothing is cached here, so each getter
// asks it again.
int CListCtrl::InsertColumn(int nCol, LPCWSTR pszHeading, int nFormat, int nWidth)
{
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = nFormat;
    column.cx = nWidth;
    column.pszText = const_cast<LPWSTR>(pszHeading);
    // Ties the column to the sub-item of the same number, the one SetItemText fills for it.
    column.iSubItem = nCol;
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, nCol, reinterpret_cast<LPARAM>(&column)));
}

int CListCtrl::GetColumnCount() const
{
    HWND hHeader = GetHeaderCtrl();
    // Without a header window there is nothing to count, so the answer is 0.
    return hHeader == NULL ? 0 : static_cast<int>(::SendMessageW(hHeader, HDM_GETITEMCOUNT, 0, 0));
}

std::wstring CListCtrl::GetColumnHeading(int nCol) const
{
    wchar_t szText[260] = {};
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT;
    column.pszText = szText;
    // The size includes the terminator, so at most 259 characters of a heading come back.
    column.cchTextMax = 260;
    if (!SendMessage(LVM_GETCOLUMNW, nCol, reinterpret_cast<LPARAM>(&column)))
        return std::wstring();
    return szText;
}

int CListCtrl::InsertItem(int nItem, LPCWSTR pszText)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(pszText);
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR pszText)
{
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(pszText);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item)));
}

std::wstring CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // Zeroed first, so the result is empty if the control writes nothing.
    wchar_t szText[520] = {};
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = szText;
    item.cchTextMax = 520;
    SendMessage(LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item));
    return szText;
}
