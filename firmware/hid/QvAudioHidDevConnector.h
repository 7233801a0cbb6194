// Discovery: the connector finds the first of the maker's codecs among the HID interfaces, opens
// its channels and builds the object of its family. One connector lives for the whole process
// and holds the current device between connections.
#pragma once

#include "firmware/core/HidConstants.h"
#include "firmware/core/IQvAudioHidDev.h"
#include "firmware/hid/HidPort.h"

class QvAudioHidDevice;

class QvAudioHidDevConnector {
public:
    QvAudioHidDevConnector();
    ~QvAudioHidDevConnector();
    QvAudioHidDevConnector(const QvAudioHidDevConnector&) = delete;
    QvAudioHidDevConnector& operator=(const QvAudioHidDevConnector&) = delete;

    // deviceType -1 any, 9 the next device not yet handed out; vendor and product 0 any.
    IQvAudioHidDev* Connect(LONG deviceType, USHORT vendorId, USHORT productId, QvAudioHidDevStatus* status);

    IQvAudioHidDev* CurrentDevice() const { return m_current; }
    void SetCurrentDevice(IQvAudioHidDev* device) { m_current = device; }
    // Releases the current device once, when there is one, and clears it.
    void ReleaseCurrent();
    DWORD EnumeratedCount() const { return m_pathCount; }

private:
    struct Scan;
    // Step 4 of the walk for one interface; FALSE ends the walk.
    BOOL ExamineInterface(Scan& scan, const std::wstring& path);
    BOOL IsEnumerated(const std::wstring& path) const;
    void RememberPath(const std::wstring& path);

    IQvAudioHidDev* m_current;
    wchar_t m_paths[QV_CONNECTOR_PATHS][QV_CONNECTOR_PATH_CHARS];
    wchar_t m_spare[QV_CONNECTOR_PATH_CHARS];
    DWORD m_pathCount;
};

// The process's connector.
QvAudioHidDevConnector& QvAudioHidDevTheConnector();

// Releases the current device and connects to the first codec of any type; the object carries
// two references, one of which the connector gives back at the next connection.
IQvAudioHidDev* QvAudioHidDevConnect(QvAudioHidDevStatus* status);
// The signature row a HID identity matches, or -1 (the string is null when it was unreadable).
LONG QvMatchSignature(USHORT usagePage, USHORT usage, USHORT featureLength, USHORT inputLength,
                      USHORT outputLength, const wchar_t* signatureString, LONG firstRow);
