// The front end run as the setup program runs it: through the process's connector, whose device
// is given back before the simulated port goes.
#pragma once

#include "firmware/frontend/CUpgradeFW.h"
#include "firmware/hid/QvAudioHidDevConnector.h"
#include "testbed/codecsim/RecordingUpgradeLog.h"

#include <stdio.h>

#include <string>

inline void ReleaseConnectorDevice()
{
    IQvAudioHidDev* device = QvAudioHidDevTheConnector().CurrentDevice();
    if (!device)
        return;
    QvAudioHidDevTheConnector().ReleaseCurrent();
    device->Release();
}

// A fresh log, the connector's device given back, then one run on the path.
inline BOOL RunUpgradeFW(codecsim::RecordingUpgradeLog& log, const std::wstring& path)
{
    char narrow[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr);
    log = codecsim::RecordingUpgradeLog();
    ReleaseConnectorDevice();
    return CUpgradeFW(log).UpgradeFW(narrow);
}

// A status's text as the front end's lines show it.
inline std::string FrontEndStatusText(QvAudioHidDevStatus status)
{
    char text[200];
    snprintf(text, sizeof(text), "%S", QvAudioHidDevStatusText(status));
    return text;
}
