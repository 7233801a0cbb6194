// A narrow text copied as UTF-16 into a buffer of its own.
#include "foundation/core/CAnsiToWide.h"

#include <new>

// Converts in two passes, one to size the buffer and one to fill it; any failure leaves no buffer
// and length 0.
CAnsiToWide::CAnsiToWide(LPCSTR pszText) : m_pszWide(NULL), m_nLength(0)
{
    if (pszText == NULL)
        pszText = "";
    int nChars = MultiByteToWideChar(CP_ACP, 0, pszText, -1, NULL, 0);
    if (nChars <= 0)
        return;
    m_pszWide = new (std::nothrow) WCHAR[nChars];
    if (m_pszWide == NULL)
        return;
    if (MultiByteToWideChar(CP_ACP, 0, pszText, -1, m_pszWide, nChars) != nChars) {
        delete[] m_pszWide;
        m_pszWide = NULL;
        return;
    }
    // The count includes the terminator: "abc" gives 4 and length 3.
    m_nLength = nChars - 1;
}

CAnsiToWide::~CAnsiToWide() { delete[] m_pszWide; }
