// A COM port for tests: Wine opens "\\.\COMn" when the prefix's dosdevices\comn links to a Unix
// terminal. A small python3 keeper (started as a Unix program by its Z:\ path) holds a pseudo-
// terminal and that link for the object's lifetime, and removes the link when told to end. The
// object holds the "Modem" lock, as the links exist once per prefix.
#pragma once

#include "testbed/SharedStateLock.h"
#include "testbed/TestBed.h"

#include <windows.h>

#include <string>

namespace testbed {

class SerialPortKeeper {
public:
    SerialPortKeeper();
    ~SerialPortKeeper();
    SerialPortKeeper(const SerialPortKeeper&) = delete;
    SerialPortKeeper& operator=(const SerialPortKeeper&) = delete;

    // The port's name ("COM57"); empty when no port could be made (no prefix path, no python3).
    const std::string& PortName() const { return m_port; }

private:
    SharedStateLock m_lock{"Modem"};
    ScratchFolder m_folder{"comport"};
    std::string m_port;
    std::string m_stopFile;
    bool m_started = false;
};

} // namespace testbed
