// The helper services' table and the checks of their request messages.
#include "foundation/helpersvc/HelperServiceProtocol.h"

#include <string.h>

namespace {

// GetHelperServiceInfo uses the id as the index, so the rows must stay in the order of
// HELPER_SERVICE_ID.
const HELPER_SERVICE_INFO g_helperServices[HELPER_SERVICE_COUNT] = {
    {"yorservice", "Telvoric Helper Service", "YORSrv.exe", YORSRV_RESOURCE_ID, HELPER_PIPE_YORCHANNEL,
     HELPER_REQUEST_RUN_COMMAND | HELPER_REQUEST_REMOVE_ENDPOINTS},
    {"yorservice2", "Telvoric Update Package Service", "YORSrv2.exe", YORSRV2_RESOURCE_ID, HELPER_PIPE_YORCHANNEL2,
     HELPER_REQUEST_DELETE_ROLLBACK},
    {"yormpservice", "Telvoric Helper Service MP", "YORMPSrv.exe", YORMPSRV_RESOURCE_ID, HELPER_PIPE_YORCHANNEL,
     HELPER_REQUEST_RUN_COMMAND | HELPER_REQUEST_REMOVE_ENDPOINTS},
};

BOOL IsDeviceIdChar(char ch)
{
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return TRUE;
    // The zero byte is excluded first because strchr would find it as the end of the list. Blanks,
    // quotes and forward slashes are among the characters refused.
    return ch != '\0' && strchr("\\&_-.#{}", ch) != NULL;
}

} // namespace

const HELPER_SERVICE_INFO& GetHelperServiceInfo(HELPER_SERVICE_ID id)
{
    // An id outside the table gives the first row instead of an error, so the returned reference
    // is always valid.
    if (id < 0 || id >= HELPER_SERVICE_COUNT)
        id = HELPER_YORSERVICE;
    return g_helperServices[id];
}

BOOL IsDeviceIdText(LPCSTR pszText)
{
    if (pszText == NULL)
        return FALSE;
    size_t nLength = strlen(pszText);
    // The limit leaves room for the prefix and the end: 2 + 257 + 1 = 260 bytes.
    if (nLength == 0 || nLength > HELPER_DEVICE_ID_MAX)
        return FALSE;
    for (size_t i = 0; i < nLength; ++i)
        if (!IsDeviceIdChar(pszText[i]))
            return FALSE;
    return TRUE;
}

DWORD ParseHelperRequest(const BYTE* pMessage, DWORD cbMessage, LPSTR pszDeviceId, DWORD cchDeviceId)
{
    // Emptied before any check, so a refused message leaves no old identifier behind.
    if (pszDeviceId != NULL && cchDeviceId > 0)
        pszDeviceId[0] = '\0';
    if (pMessage == NULL || cbMessage != HELPER_PIPE_MESSAGE_SIZE)
        return HELPER_REQUEST_NONE;
    // The text must end inside the message; nothing past the message is ever read.
    if (memchr(pMessage, '\0', cbMessage) == NULL)
        return HELPER_REQUEST_NONE;
    LPCSTR pszText = reinterpret_cast<LPCSTR>(pMessage);
    // The whole text must match: "c" is a request, "cx" is not.
    if (strcmp(pszText, HELPER_REQUEST_TEXT_RUN_COMMAND) == 0)
        return HELPER_REQUEST_RUN_COMMAND;
    if (strcmp(pszText, HELPER_REQUEST_TEXT_DELETE_ROLLBACK) == 0)
        return HELPER_REQUEST_DELETE_ROLLBACK;
    // sizeof counts the zero byte, so "l:" gives 3 - 1 = 2 and the identifier starts at the third
    // character. A bare "l:" is refused for its empty identifier.
    const size_t nPrefix = sizeof(HELPER_REQUEST_TEXT_REMOVE_ENDPOINTS) - 1;
    if (strncmp(pszText, HELPER_REQUEST_TEXT_REMOVE_ENDPOINTS, nPrefix) != 0 || !IsDeviceIdText(pszText + nPrefix))
        return HELPER_REQUEST_NONE;
    if (pszDeviceId != NULL) {
        // Equal is already too small, as the zero byte needs a place: 257 characters take a buffer
        // of 258.
        if (cchDeviceId <= strlen(pszText + nPrefix))
            return HELPER_REQUEST_NONE;
        strcpy(pszDeviceId, pszText + nPrefix);
    }
    return HELPER_REQUEST_REMOVE_ENDPOINTS;
}

BOOL BuildHelperMessage(LPCSTR pszRequest, BYTE* pMessage)
{
    if (pszRequest == NULL || pMessage == NULL)
        return FALSE;
    size_t nLength = strlen(pszRequest);
    // The longest text is 1023 characters; at 1024 no zero byte would fit and ParseHelperRequest
    // would refuse the message.
    if (nLength >= HELPER_PIPE_MESSAGE_SIZE)
        return FALSE;
    // The zeros come first because the copy leaves out the text's own end, and the caller's buffer
    // may hold old bytes.
    memset(pMessage, 0, HELPER_PIPE_MESSAGE_SIZE);
    memcpy(pMessage, pszRequest, nLength);
    return TRUE;
}
