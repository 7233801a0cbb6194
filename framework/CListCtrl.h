// A list-view control in report view: columns, rows and their sub-item texts.
#pragma once

#include "framework/CWnd.h"

#include <commctrl.h>
#include <string>

// Wraps list-view messages as typed calls on the window that CWnd stands for. Simple messages are
// sent inline; those that need a structure are built in CListCtrl.cpp. Rows and columns are
// addressed by zero-based index, so inserting or deleting one shifts those after it.
class CListCtrl : public CWnd {
public:
    int InsertColumn(int nCol, LPCWSTR pszHeading, int nFormat, int nWidth);
    BOOL DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, nCol)); }
    int GetColumnCount() const;
    std::wstring GetColumnHeading(int nCol) const;
    int GetColumnWidth(int nCol) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, nCol)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // Appends a row; returns its index or -1.
    int InsertItem(int nItem, LPCWSTR pszText);
    BOOL SetItemText(int nItem, int nSubItem, LPCWSTR pszText);
    std::wstring GetItemText(int nItem, int nSubItem) const;
    // FALSE asks for the whole row to be visible, so a partly shown row is scrolled too.
    BOOL EnsureVisible(int nItem) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, nItem, FALSE)); }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }
};
