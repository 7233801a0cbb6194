// Splitting and checking the elements of "I" and "OI".
#include "foundation/setup/SwitchListElements.h"

#include "foundation/log/LogScope.h"

// Cuts the text of a list switch into elements and judges their form. SplitUninstallList only
// splits, trims and limits the number; it does not call the two element checks, so its caller has
// to apply the one that suits the switch. HasIdentifierAfterSwitch works on a whole command text
// instead and looks for one identifier behind a switch. The functions share no state.
std::vector<CString> SplitUninstallList(const CString& csValue, LPCSTR pszSwitch)
{
    LOG_SCOPE("SplitUninstallList : %s = %s", pszSwitch, csValue.GetString());
    std::vector<CString> elements;
    int nLeftOut = 0;
    int iStart = 0;
    const int nLength = csValue.GetLength();
    // The bound includes nLength so that a value ending in a comma gets a last, empty pass, which
    // bTrailing keeps out of the log. "A,,B" gives A and B with one skip logged; "A," gives A and
    // logs none.
    while (iStart <= nLength) {
        int iComma = csValue.Find(',', iStart);
        int iEnd = iComma < 0 ? nLength : iComma;
        CString csElement = csValue.Mid(iStart, iEnd - iStart);
        csElement.Trim();
        // A value that ends in a comma has nothing after it; that is no element.
        BOOL bTrailing = iComma < 0 && csElement.IsEmpty() && iStart > 0;
        if (csElement.IsEmpty()) {
            if (!bTrailing && !(iStart == 0 && iComma < 0))
                _log.Line("An empty element of %s is skipped", pszSwitch);
        } else if (static_cast<int>(elements.size()) >= UNINSTALL_MAX_LIST_ELEMENTS) {
            // The loop goes on past the limit so that the closing line can tell how many were left
            // out.
            ++nLeftOut;
        } else {
            elements.push_back(csElement);
        }
        if (iComma < 0)
            break;
        iStart = iComma + 1;
    }
    if (nLeftOut != 0)
        _log.Line("%s names more than %d elements: %d left out", pszSwitch, UNINSTALL_MAX_LIST_ELEMENTS, nLeftOut);
    _log.Exit("SplitUninstallList : %d elements", static_cast<int>(elements.size()));
    return elements;
}

BOOL IsUninstallDeviceIDElement(const CString& csElement)
{
    const int nLength = csElement.GetLength();
    if (nLength == 0 || nLength > UNINSTALL_MAX_ELEMENT_CHARS)
        return FALSE;
    for (int i = 0; i < nLength; ++i) {
        unsigned char ch = static_cast<unsigned char>(csElement[i]);
        // Only 0x21 to 0x7E pass, which refuses blanks, control characters and bytes outside
        // ASCII.
        if (ch <= 0x20 || ch >= 0x7F)
            return FALSE;
    }
    return TRUE;
}

BOOL IsOEMInfNameElement(const CString& csElement)
{
    const int nLength = csElement.GetLength();
    const int nSuffix = 4; // ".INF"
    // The length must exceed the suffix, so a bare ".INF" is refused.
    if (nLength <= nSuffix || nLength > UNINSTALL_MAX_ELEMENT_CHARS || csElement.Find("..") >= 0)
        return FALSE;
    if (csElement.Right(nSuffix).CompareNoCase(".INF") != 0)
        return FALSE;
    for (int i = 0; i < nLength; ++i) {
        char ch = csElement[i];
        BOOL bAllowed = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == '.' || ch == '-';
        if (!bAllowed)
            return FALSE;
    }
    return TRUE;
}

BOOL HasIdentifierAfterSwitch(const CString& csText, LPCSTR pszSwitch, const CString& csID)
{
    if (csID.IsEmpty())
        return FALSE;
    CString csUpper(csText);
    csUpper.MakeUpper();
    CString csNeedle = CString(pszSwitch) + csID;
    csNeedle.MakeUpper();
    // A hit that runs on into a longer identifier does not end the search: in " -IAPP10 -IAPP1"
    // the first hit for APP1 is followed by "0", the second ends the text and counts.
    for (int nAt = csUpper.Find(csNeedle); nAt >= 0; nAt = csUpper.Find(csNeedle, nAt + 1)) {
        const int nAfter = nAt + csNeedle.GetLength();
        // The end of the text is tested first, because nAfter is then no valid character index.
        if (nAfter == csUpper.GetLength() || csUpper[nAfter] == ' ' || csUpper[nAfter] == ',')
            return TRUE;
    }
    return FALSE;
}
