// The helper service's pipe: one instance, created first by this process, reused connection after
// connection, so no other process can put a pipe of the same name in front of the clients.
#include "helpers/HelperPipeServer.h"

#include "helpers/HelperJournal.h"
#include "helpers/HelperRequests.h"

#include "foundation/core/OwnedHandles.h"

#include <sddl.h>

namespace {

// A client that connects and then sends nothing is not waited for longer than this.
const DWORD MESSAGE_WAIT_MS = 5000;
// While another process holds the pipe name, the service tries again this often.
const DWORD PIPE_RETRY_MS = 1000;

struct PIPE_SERVER_START {
    const HELPER_SERVICE_INFO* pService;
    HANDLE hStopEvent;
    PSECURITY_DESCRIPTOR pDescriptor;
    HANDLE hFirstPipe;
};

// TRUE when a client connected; FALSE when the service stops or the wait failed.
BOOL WaitForClient(HANDLE hPipe, HANDLE hStopEvent)
{
    CKernelHandle hEvent(CreateEventA(NULL, TRUE, FALSE, NULL));
    if (!hEvent.IsValid())
        return FALSE;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = hEvent.Get();
    if (ConnectNamedPipe(hPipe, &overlapped))
        return TRUE;
    DWORD dwError = GetLastError();
    if (dwError == ERROR_PIPE_CONNECTED)
        return TRUE;
    if (dwError != ERROR_IO_PENDING)
        return FALSE;
    HANDLE ahWait[2] = {overlapped.hEvent, hStopEvent};
    DWORD dwBytes = 0;
    if (WaitForMultipleObjects(2, ahWait, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIo(hPipe);
        GetOverlappedResult(hPipe, &overlapped, &dwBytes, TRUE);
        return FALSE;
    }
    return GetOverlappedResult(hPipe, &overlapped, &dwBytes, FALSE);
}

// Reads the one message of the connection into the buffer; dwSize is what was read, bLonger tells
// that the message did not fit.
BOOL ReadMessage(HANDLE hPipe, HANDLE hStopEvent, BYTE* pBuffer, DWORD cbBuffer, DWORD& dwSize, BOOL& bLonger)
{
    bLonger = FALSE;
    CKernelHandle hEvent(CreateEventA(NULL, TRUE, FALSE, NULL));
    if (!hEvent.IsValid())
        return FALSE;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = hEvent.Get();
    dwSize = 0;
    BOOL bDone = ReadFile(hPipe, pBuffer, cbBuffer, NULL, &overlapped);
    if (!bDone && GetLastError() == ERROR_IO_PENDING) {
        HANDLE ahWait[2] = {overlapped.hEvent, hStopEvent};
        if (WaitForMultipleObjects(2, ahWait, FALSE, MESSAGE_WAIT_MS) != WAIT_OBJECT_0) {
            CancelIo(hPipe);
            GetOverlappedResult(hPipe, &overlapped, &dwSize, TRUE);
            return FALSE;
        }
    }
    if (GetOverlappedResult(hPipe, &overlapped, &dwSize, FALSE))
        return TRUE;
    if (GetLastError() != ERROR_MORE_DATA)
        return FALSE;
    bLonger = TRUE;
    return TRUE;
}

void ServeConnection(const HELPER_SERVICE_INFO& service, HANDLE hPipe, HANDLE hStopEvent)
{
    ULONG ulClient = 0;
    if (!GetNamedPipeClientProcessId(hPipe, &ulClient) || !IsPrivilegedProcess(ulClient)) {
        Journal("refused caller %lu", ulClient);
        return;
    }
    // One byte more than a message, so that a longer one shows.
    BYTE abMessage[HELPER_PIPE_MESSAGE_SIZE + 1] = {};
    DWORD dwSize = 0;
    BOOL bLonger = FALSE;
    if (!ReadMessage(hPipe, hStopEvent, abMessage, sizeof abMessage, dwSize, bLonger)) {
        Journal("no message from %lu", ulClient);
        return;
    }
    if (bLonger) {
        Journal("refused request of more than %lu bytes from %lu", HELPER_PIPE_MESSAGE_SIZE, ulClient);
        return;
    }
    char szDeviceId[HELPER_DEVICE_ID_MAX + 1];
    DWORD dwRequest = ParseHelperRequest(abMessage, dwSize, szDeviceId, sizeof szDeviceId);
    if ((dwRequest & service.dwRequests) == 0) {
        Journal("refused request of %lu bytes from %lu", dwSize, ulClient);
        return;
    }
    switch (dwRequest) {
    case HELPER_REQUEST_RUN_COMMAND:
        Journal("request c from %lu", ulClient);
        RunCommandAsLoggedOnUser();
        break;
    case HELPER_REQUEST_REMOVE_ENDPOINTS:
        Journal("request l:%s from %lu", szDeviceId, ulClient);
        RemoveSpeakerAndMicrophoneEndpoints(szDeviceId);
        break;
    case HELPER_REQUEST_DELETE_ROLLBACK:
        Journal("request d from %lu", ulClient);
        DeleteDriverRollbackFiles();
        break;
    }
}

// The first and only instance of the pipe; INVALID_HANDLE_VALUE while another process holds
// the name.
HANDLE CreateServicePipe(const HELPER_SERVICE_INFO& service, PSECURITY_DESCRIPTOR pDescriptor)
{
    SECURITY_ATTRIBUTES security = {sizeof security, pDescriptor, FALSE};
    CKernelHandle hPipe(CreateNamedPipeA(service.pszPipeName,
                                         PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                             PIPE_REJECT_REMOTE_CLIENTS,
                                         1, 0, HELPER_PIPE_MESSAGE_SIZE, 0, &security));
    if (!hPipe.IsValid())
        return INVALID_HANDLE_VALUE;
    // Not every system refuses a further instance behind another process's pipe of the same name
    // (Wine does not): the instance count tells, and our own limit of one keeps it so.
    DWORD dwInstances = 0;
    if (!GetNamedPipeHandleStateA(hPipe.Get(), NULL, &dwInstances, NULL, NULL, NULL, 0) || dwInstances != 1) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return hPipe.Release();
}

DWORD WINAPI PipeServerThread(LPVOID pvStart)
{
    PIPE_SERVER_START start = *static_cast<PIPE_SERVER_START*>(pvStart);
    delete static_cast<PIPE_SERVER_START*>(pvStart);
    const HELPER_SERVICE_INFO& service = *start.pService;
    // Owned from the start: a service stopped before its first client still closes it.
    CKernelHandle hFirstPipe(start.hFirstPipe);
    BOOL bTakenLogged = !hFirstPipe.IsValid();
    while (WaitForSingleObject(start.hStopEvent, 0) == WAIT_TIMEOUT) {
        CKernelHandle hPipe(hFirstPipe.IsValid() ? hFirstPipe.Release() : CreateServicePipe(service, start.pDescriptor));
        if (!hPipe.IsValid()) {
            if (!bTakenLogged)
                Journal("pipe: %s not created, error %lu", service.pszPipeName, GetLastError());
            bTakenLogged = TRUE;
            WaitForSingleObject(start.hStopEvent, PIPE_RETRY_MS);
            continue;
        }
        Journal("pipe: serving %s", service.pszPipeName);
        while (WaitForClient(hPipe.Get(), start.hStopEvent)) {
            ServeConnection(service, hPipe.Get(), start.hStopEvent);
            DisconnectNamedPipe(hPipe.Get());
        }
    }
    LocalFree(start.pDescriptor);
    return 0;
}

} // namespace

HANDLE StartPipeServer(const HELPER_SERVICE_INFO& service, HANDLE hStopEvent)
{
    if (service.pszPipeName == NULL)
        return NULL;
    PSECURITY_DESCRIPTOR pDescriptor = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(HELPER_PIPE_SDDL, SDDL_REVISION_1, &pDescriptor, NULL)) {
        Journal("pipe: no access list, error %lu", GetLastError());
        return NULL;
    }
    HANDLE hFirstPipe = CreateServicePipe(service, pDescriptor);
    if (hFirstPipe == INVALID_HANDLE_VALUE)
        Journal("pipe: %s not created, error %lu", service.pszPipeName, GetLastError());
    PIPE_SERVER_START* pStart = new PIPE_SERVER_START{&service, hStopEvent, pDescriptor, hFirstPipe};
    HANDLE hThread = CreateThread(NULL, 0, PipeServerThread, pStart, 0, NULL);
    if (hThread == NULL) {
        // Without the thread the first pipe is nobody's: closed on the way out.
        CKernelHandle firstPipe(hFirstPipe);
        LocalFree(pDescriptor);
        delete pStart;
    }
    return hThread;
}

BOOL IsPrivilegedProcess(DWORD dwProcessId)
{
    CKernelHandle hProcess(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId));
    if (!hProcess.IsValid())
        return FALSE;
    HANDLE hRawToken = NULL;
    if (!OpenProcessToken(hProcess.Get(), TOKEN_QUERY | TOKEN_DUPLICATE, &hRawToken))
        return FALSE;
    CKernelHandle hToken(hRawToken);
    HANDLE hRawIdentity = NULL;
    if (!DuplicateToken(hToken.Get(), SecurityIdentification, &hRawIdentity))
        return FALSE;
    CKernelHandle hIdentity(hRawIdentity);

    const WELL_KNOWN_SID_TYPE privilegedSids[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid};
    for (WELL_KNOWN_SID_TYPE sidType : privilegedSids) {
        BYTE abSid[SECURITY_MAX_SID_SIZE];
        DWORD cbSid = sizeof abSid;
        BOOL bMember = FALSE;
        if (CreateWellKnownSid(sidType, NULL, abSid, &cbSid) &&
            CheckTokenMembership(hIdentity.Get(), abSid, &bMember) && bMember)
            return TRUE;
    }
    return FALSE;
}
