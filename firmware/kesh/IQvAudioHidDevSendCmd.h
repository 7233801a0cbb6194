// One Kesh firmware command sent and its reply awaited.
#pragma once

#include "firmware/core/HidStatus.h"
#include "firmware/core/IQvAudioBase.h"
#include "firmware/kesh/KeshProtocol.h"

class IQvAudioHidDevSendCmd : public IQvAudioBase {
public:
    // 48 with the device's negative code in errorCode when the reply carries one; the reply is
    // copied in every case it arrived. reply and errorCode may be null.
    virtual QvAudioHidDevStatus SendCommand(const QvKeshCommand* command, QvKeshCommand* reply, LONG* errorCode) = 0;
};

#define QV_IID_SENDCMD "IQvAudioHidDevSendCmd"
