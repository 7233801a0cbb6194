// The helper services' work: a command in the logged-on user's session, the removal of a device's
// speaker and microphone endpoints, and the clean-up of the driver rollback files.
#include "helpers/HelperRequests.h"

#include "helpers/HelperJournal.h"

#include "foundation/registry/CRegKeyHandle.h"
#include "foundation/registry/RegistryViews.h"
#include "foundation/helpersvc/HelperServiceProtocol.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/core/SystemExports.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

// Longest command argument text taken from the registry.
const DWORD MAX_ARGUMENT_TEXT = 1024;
// Endpoint property texts are read up to this size.
const DWORD MAX_PROPERTY_TEXT = 520;

// A string value of less than cbMax bytes; a missing, longer or other-typed value reads as absent.
BOOL ReadText(HKEY hKey, LPCSTR pszSubKey, REGSAM samView, LPCSTR pszName, DWORD cbMax, std::string& text)
{
    std::vector<char> buffer(cbMax + 1, '\0');
    DWORD dwType = REG_NONE;
    DWORD cbData = cbMax;
    CRegKeyHandle key;
    if (RegOpenKeyExA(hKey, pszSubKey, 0, KEY_QUERY_VALUE | samView, key.Receive()) != ERROR_SUCCESS)
        return FALSE;
    if (RegQueryValueExA(key.Get(), pszName, NULL, &dwType, reinterpret_cast<BYTE*>(buffer.data()), &cbData) !=
            ERROR_SUCCESS ||
        (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
        return FALSE;
    buffer[cbData] = '\0';
    text = buffer.data();
    return TRUE;
}

// The session and profile libraries are not among those Windows always takes from its own
// folder: they are looked up at run time, from the system folder.
typedef BOOL(WINAPI* PFN_WTS_QUERY_USER_TOKEN)(ULONG, PHANDLE);
typedef BOOL(WINAPI* PFN_CREATE_ENVIRONMENT_BLOCK)(LPVOID*, HANDLE, BOOL);
typedef BOOL(WINAPI* PFN_DESTROY_ENVIRONMENT_BLOCK)(LPVOID);

// The environment block of a user's token, destroyed with the object.
class CUserEnvironment {
public:
    explicit CUserEnvironment(HANDLE hUserToken)
    {
        auto pfnCreate = GetKeptSystemLibraryExportAs<PFN_CREATE_ENVIRONMENT_BLOCK>("userenv.dll",
                                                                                   "CreateEnvironmentBlock");
        m_pfnDestroy = GetKeptSystemLibraryExportAs<PFN_DESTROY_ENVIRONMENT_BLOCK>("userenv.dll",
                                                                                  "DestroyEnvironmentBlock");
        if (pfnCreate == NULL || m_pfnDestroy == NULL || !pfnCreate(&m_pBlock, hUserToken, FALSE))
            m_pBlock = NULL;
    }
    ~CUserEnvironment()
    {
        if (m_pBlock != NULL)
            m_pfnDestroy(m_pBlock);
    }
    CUserEnvironment(const CUserEnvironment&) = delete;
    CUserEnvironment& operator=(const CUserEnvironment&) = delete;
    LPVOID Get() const { return m_pBlock; }

private:
    LPVOID m_pBlock = NULL;
    PFN_DESTROY_ENVIRONMENT_BLOCK m_pfnDestroy = NULL;
};

// The parts of a device's instance ID: "<enumerator>\<hardware id>\<instance>".
struct DEVICE_ID_PARTS {
    std::string enumerator;
    std::string hardwareId;
    std::string instance;
};

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// An endpoint's device path is the instance ID of its device behind a "{<n>}." prefix.
BOOL ReadEndpointDevicePath(const std::string& path, DEVICE_ID_PARTS& parts)
{
    std::string id = path;
    if (!id.empty() && id[0] == '{') {
        const size_t close = id.find("}.");
        if (close == std::string::npos)
            return FALSE;
        id = id.substr(close + 2);
    }
    const std::vector<std::string> fields = SplitAt(id, '\\');
    if (fields.size() != 3)
        return FALSE;
    parts = {fields[0], fields[1], fields[2]};
    return TRUE;
}

// A requested identifier: a hardware ID ("FUNC_01&VEN_7E2D&DEV_1234"), with its enumerator before it
// ("HDAUDIO\...") or a whole instance ID. Its hardware ID has at least two fields (a vendor and a
// device): a shorter text, such as a piece of an instance number ("0", "0001"), names no device.
BOOL ReadRequestedDeviceId(const std::string& id, DEVICE_ID_PARTS& parts)
{
    const std::vector<std::string> fields = SplitAt(id, '\\');
    if (fields.size() > 3)
        return FALSE;
    parts = {};
    if (fields.size() == 1) {
        parts.hardwareId = fields[0];
    } else {
        parts.enumerator = fields[0];
        parts.hardwareId = fields[1];
        if (fields.size() == 3)
            parts.instance = fields[2];
        if (parts.enumerator.empty() || (fields.size() == 3 && parts.instance.empty()))
            return FALSE;
    }
    const std::vector<std::string> hardwareFields = SplitAt(parts.hardwareId, '&');
    if (hardwareFields.size() < 2)
        return FALSE;
    for (const std::string& field : hardwareFields)
        if (field.empty())
            return FALSE;
    return TRUE;
}

// TRUE when the endpoint's device is the requested one: the same enumerator and instance where the
// request names them, and a hardware ID that is the requested one or a more specific form of it
// (whole fields added after an "&": "...&DEV_1234&SUBSYS_7E2D0001&REV_1001" for "...&DEV_1234").
BOOL IsEndpointOfDevice(const std::string& devicePath, const std::string& deviceId)
{
    DEVICE_ID_PARTS endpoint, requested;
    if (!ReadEndpointDevicePath(devicePath, endpoint) || !ReadRequestedDeviceId(deviceId, requested))
        return FALSE;
    if (!requested.enumerator.empty() && _stricmp(requested.enumerator.c_str(), endpoint.enumerator.c_str()) != 0)
        return FALSE;
    if (!requested.instance.empty() && _stricmp(requested.instance.c_str(), endpoint.instance.c_str()) != 0)
        return FALSE;
    const std::string& wanted = requested.hardwareId;
    const std::string& found = endpoint.hardwareId;
    if (found.size() < wanted.size() || _strnicmp(found.c_str(), wanted.c_str(), wanted.size()) != 0)
        return FALSE;
    return found.size() == wanted.size() || found[wanted.size()] == '&';
}

} // namespace

void RunCommandAsLoggedOnUser()
{
    std::string command, argument, folder;
    if (!ReadText(HKEY_LOCAL_MACHINE, RUN_AS_USER_KEY, GetProgramOwnView(), RUN_AS_USER_CMD_VALUE, MAX_PATH, command) || command.empty() ||
        command.find('"') != std::string::npos) {
        Journal("c: no usable %s", RUN_AS_USER_CMD_VALUE);
        return;
    }
    ReadText(HKEY_LOCAL_MACHINE, RUN_AS_USER_KEY, GetProgramOwnView(), RUN_AS_USER_ARG_VALUE, MAX_ARGUMENT_TEXT, argument);
    ReadText(HKEY_LOCAL_MACHINE, RUN_AS_USER_KEY, GetProgramOwnView(), RUN_AS_USER_DIR_VALUE, MAX_PATH, folder);
    DWORD dwFolder = GetFileAttributesA(folder.c_str());
    BOOL bFolder = !folder.empty() && dwFolder != INVALID_FILE_ATTRIBUTES && (dwFolder & FILE_ATTRIBUTE_DIRECTORY);

    auto pfnQueryUserToken = GetKeptSystemLibraryExportAs<PFN_WTS_QUERY_USER_TOKEN>("wtsapi32.dll",
                                                                                   "WTSQueryUserToken");
    HANDLE hUserToken = NULL;
    if (pfnQueryUserToken == NULL || !pfnQueryUserToken(WTSGetActiveConsoleSessionId(), &hUserToken)) {
        Journal("c: no logged-on user, error %lu", GetLastError());
        return;
    }
    CKernelHandle userToken(hUserToken);
    // The user's own variables (TEMP, USERPROFILE, PATH), never this service's: a program of the
    // user's must not write where the system keeps its files.
    CUserEnvironment environment(userToken.Get());
    if (environment.Get() == NULL) {
        Journal("c: no environment for the user, error %lu", GetLastError());
        return;
    }
    std::string commandLine = "\"" + command + "\"" + argument;
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    char szDesktop[] = "winsta0\\default";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.lpDesktop = szDesktop;
    PROCESS_INFORMATION process = {};
    if (CreateProcessAsUserA(userToken.Get(), NULL, line.data(), NULL, NULL, FALSE, CREATE_UNICODE_ENVIRONMENT,
                             environment.Get(),
                             bFolder ? folder.c_str() : NULL, &startup, &process)) {
        CKernelHandle thread(process.hThread);
        CKernelHandle child(process.hProcess);
        Journal("c: started %lu: %s", process.dwProcessId, commandLine.c_str());
    } else {
        Journal("c: start failed, error %lu: %s", GetLastError(), commandLine.c_str());
    }
}

void RemoveSpeakerAndMicrophoneEndpoints(LPCSTR pszDeviceId)
{
    struct ENDPOINT_KIND {
        LPCSTR pszDirection;
        LPCSTR pszName;
    } kinds[] = {{MMDEVICES_RENDER, MMDEVICE_SPEAKERS}, {MMDEVICES_CAPTURE, MMDEVICE_MICROPHONE}};
    int nRemoved = 0;
    for (const ENDPOINT_KIND& kind : kinds) {
        std::string directionKey = std::string(MMDEVICES_AUDIO_KEY) + kind.pszDirection;
        CRegKeyHandle direction;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, directionKey.c_str(), 0, KEY_READ | DELETE | GetSystemKeyView(),
                          direction.Receive()) != ERROR_SUCCESS)
            continue;
        std::vector<std::string> endpoints;
        char szName[MAX_PATH];
        for (DWORD i = 0;; ++i) {
            DWORD cchName = sizeof szName;
            if (RegEnumKeyExA(direction.Get(), i, szName, &cchName, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
                break;
            endpoints.push_back(szName);
        }
        for (const std::string& endpoint : endpoints) {
            std::string properties = endpoint + "\\" + MMDEVICES_PROPERTIES;
            std::string name, path;
            if (!ReadText(direction.Get(), properties.c_str(), GetSystemKeyView(), MMDEVICE_NAME_PROPERTY, MAX_PROPERTY_TEXT, name) ||
                _stricmp(name.c_str(), kind.pszName) != 0 ||
                !ReadText(direction.Get(), properties.c_str(), GetSystemKeyView(), MMDEVICE_PATH_PROPERTY, MAX_PROPERTY_TEXT, path) ||
                !IsEndpointOfDevice(path, pszDeviceId))
                continue;
            LONG lResult = RegDeleteTreeA(direction.Get(), endpoint.c_str());
            Journal("l: %s %s\\%s, result %ld", lResult == ERROR_SUCCESS ? "removed" : "could not remove",
                    kind.pszDirection, endpoint.c_str(), lResult);
            nRemoved += lResult == ERROR_SUCCESS;
        }
    }
    Journal("l: %d endpoints removed", nRemoved);
}

namespace {

// Deletes what lies in the folder, sub-folders with their content; counts the deleted files.
int DeleteFolderContent(const std::string& folder)
{
    int nDeleted = 0;
    WIN32_FIND_DATAA found;
    CFindHandle hFind(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!hFind.IsValid())
        return 0;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link is removed, never followed.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                nDeleted += DeleteFolderContent(path);
            RemoveDirectoryA(path.c_str());
        } else {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            nDeleted += DeleteFileA(path.c_str()) ? 1 : 0;
        }
    } while (FindNextFileA(hFind.Get(), &found));
    return nDeleted;
}

} // namespace

void DeleteDriverRollbackFiles()
{
    char szWindows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        Journal("d: no Windows folder");
        return;
    }
    std::string folder = std::string(szWindows) + "\\" + HELPER_ROLLBACK_FOLDER;
    Journal("d: deleted %d files in %s", DeleteFolderContent(folder), folder.c_str());
}
