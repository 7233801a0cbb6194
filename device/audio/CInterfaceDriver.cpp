// The running checks of the maker's audio drivers.
#include "device/audio/CInterfaceDriver.h"

#include "device/audio/InterfaceDriverApi.h"
#include "foundation/core/OwnedHandles.h"
#include "foundation/log/LogScope.h"

// Each check opens the driver's device interface and judges by the handle, which a local
// CKernelHandle owns until the check returns. An opened interface is enough for HD Audio; the USB
// check also sends one query through the replaceable call table and wants an answer. m_hDevice
// takes no part in either check.
CInterfaceDriver::CInterfaceDriver() : m_hDevice(INVALID_HANDLE_VALUE) {}

CInterfaceDriver::~CInterfaceDriver()
{
    if (m_hDevice != INVALID_HANDLE_VALUE && m_hDevice != NULL)
        CloseHandle(m_hDevice);
}

BOOL CInterfaceDriver::IsTelvoricHDAudioDeviceRunning()
{
    LOG_SCOPE("CInterfaceDriver::IsTelvoricHDAudioDeviceRunning");
    CKernelHandle hDevice(FindAuralithInterface());
    BOOL bRetVal = hDevice.IsValid();
    _log.Exit("CInterfaceDriver::IsTelvoricHDAudioDeviceRunning : bRetVal %d\n", bRetVal);
    return bRetVal;
}

BOOL CInterfaceDriver::IsTelvoricUSBDeviceRunning()
{
    LOG_SCOPE("CInterfaceDriver::IsTelvoricUSBDeviceRunning");
    BOOL bRetVal = FALSE;
    CKernelHandle hDevice(FindUSBAudioInterface());
    const INTERFACE_DRIVER_API& api = GetInterfaceDriverApi();
    // A NULL table entry gives FALSE, just as an interface that does not open does, and without a
    // failure line.
    if (hDevice.IsValid() && api.pfnDeviceIoControl != NULL) {
        // Only that the driver answers counts; the answer's value is not examined.
        BYTE abAnswer[IOCTL_TELVORIC_USB_AUDIO_ANSWER_SIZE] = {};
        DWORD dwReturned = 0;
        // Success alone is not enough: dwReturned 0 gives FALSE, 1 gives TRUE. With no OVERLAPPED
        // structure the call needs &dwReturned.
        if (api.pfnDeviceIoControl(hDevice.Get(), IOCTL_TELVORIC_USB_AUDIO_QUERY, NULL, 0, abAnswer,
                                   sizeof abAnswer, &dwReturned, NULL) &&
            dwReturned >= 1)
            bRetVal = TRUE;
        else
            _log.Failure("DeviceIoControl : GetLastError() = %lu, dwReturned = %lu", GetLastError(),
                         dwReturned);
    }
    _log.Exit("CInterfaceDriver::IsTelvoricUSBDeviceRunning : bRetVal %d\n", bRetVal);
    return bRetVal;
}
