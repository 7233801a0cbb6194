// The current HID port: the Win32 port unless a test has set another.
#include "firmware/hid/HidPort.h"

#include "firmware/hid/Win32HidPort.h"

namespace {

Win32HidPort s_win32;
IHidPort* volatile s_current = &s_win32;

} // namespace

IHidPort& HidPort()
{
    return *s_current;
}

IHidPort* SetHidPort(IHidPort* port)
{
    IHidPort* previous = s_current;
    s_current = port ? port : &s_win32;
    return previous;
}
