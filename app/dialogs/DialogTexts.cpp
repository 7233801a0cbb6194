// Texts by string id, and the conversions the dialogs need around them.
#include "app/dialogs/DialogTexts.h"

#include "foundation/core/LoadStringLang.h"
#include "foundation/setup/SetupBits.h"

#include <vector>

// Fetches dialog strings by id in the run's language and converts or edits them as UTF-16. A
// mode-dependent text only selects the id and then takes the same path as any other. Failed
// lookups and failed conversions come back as empty strings.
std::wstring LoadDialogText(const SETUP_PARMS* pSetupParms, UINT uID)
{
    std::vector<wchar_t> buffer(LOAD_STRING_LANG_MAX_CHARS, L'\0');
    int nLength = LoadStringLang(pSetupParms->hResInstance, uID, static_cast<WORD>(pSetupParms->wLangID),
                                 buffer.data(), LOAD_STRING_LANG_MAX_CHARS);
    return nLength > 0 ? std::wstring(buffer.data(), static_cast<size_t>(nLength)) : std::wstring();
}

std::wstring LoadModeText(const SETUP_PARMS* pSetupParms, UINT uID, UINT uAppModeID)
{
    return LoadDialogText(pSetupParms, (pSetupParms->dwMode & APP_MODE) ? uAppModeID : uID);
}

std::wstring ReplaceAll(std::wstring text, const wchar_t* pszFind, const std::wstring& replacement)
{
    const std::wstring find(pszFind);
    if (find.empty())
        return text;
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // cannot loop: "a" to "aa" in "aba" gives "aabaa".
    for (size_t pos = text.find(find); pos != std::wstring::npos; pos = text.find(find, pos + replacement.size()))
        text.replace(pos, find.size(), replacement);
    return text;
}

std::wstring AnsiToWide(const char* pszText)
{
    // With length -1 the count includes the terminator: "abc" gives 4, cut back to 3 below. 0 is a
    // failure and 1 an empty text.
    int nChars = MultiByteToWideChar(CP_THREAD_ACP, 0, pszText, -1, NULL, 0);
    if (nChars <= 1)
        return std::wstring();
    std::wstring text(static_cast<size_t>(nChars), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, pszText, -1, &text[0], nChars);
    text.resize(static_cast<size_t>(nChars) - 1);
    return text;
}
