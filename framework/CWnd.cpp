// The window wrapper's operations that need more than one system call.
#include "framework/CWnd.h"

std::wstring CWnd::GetWindowText() const
{
    int nLength = ::GetWindowTextLengthW(m_hWnd);
    std::wstring text(static_cast<size_t>(nLength) + 1, L'\0');
    int nCopied = ::GetWindowTextW(m_hWnd, &text[0], nLength + 1);
    text.resize(nCopied > 0 ? static_cast<size_t>(nCopied) : 0);
    return text;
}

void CWnd::ModifyStyle(LONG_PTR remove, LONG_PTR add)
{
    LONG_PTR style = GetStyle();
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~remove) | add);
}
