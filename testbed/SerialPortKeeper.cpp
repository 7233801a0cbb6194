// The pseudo-terminal keeper behind the tests' COM port.
#include "testbed/SerialPortKeeper.h"

#include "testbed/WindowShots.h"

namespace testbed {

namespace {

// Holds a pseudo-terminal and the dosdevices link to it until the stop file appears (at most two
// minutes), draining what the port is sent; creates the ready file once the link is in place and
// the stop file's ".done" file once it is gone. It lets go of the test's output at once, so that
// whoever reads that output does not wait for the keeper, and makes the terminal its own
// controlling one: else the first Wine process to open the port (the wineserver) takes it, and
// gets the hang-up when the keeper ends.
const char kKeeperScript[] =
    "import fcntl, os, select, signal, sys, termios, time\n"
    "null = os.open(os.devnull, os.O_RDWR)\n"
    "for fd in (0, 1, 2):\n"
    "    os.dup2(null, fd)\n"
    "link, ready, stop = sys.argv[1:4]\n"
    "try:\n"
    "    os.setsid()\n"
    "except OSError:\n"
    "    pass\n"
    "master, slave = os.openpty()\n"
    "try:\n"
    "    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)\n"
    "except OSError:\n"
    "    pass\n"
    "signal.signal(signal.SIGHUP, signal.SIG_IGN)\n"
    "if os.path.lexists(link):\n"
    "    os.unlink(link)\n"
    "os.symlink(os.ttyname(slave), link)\n"
    "open(ready, 'w').close()\n"
    "deadline = time.time() + 120\n"
    "while time.time() < deadline and not os.path.exists(stop):\n"
    "    if select.select([master], [], [], 0.1)[0]:\n"
    "        try:\n"
    "            os.read(master, 4096)\n"
    "        except OSError:\n"
    "            pass\n"
    "os.unlink(link)\n"
    "open(stop + '.done', 'w').close()\n";

const char kPython[] = "Z:\\usr\\bin\\python3";

// The Unix path of a Windows path, through Wine's own export; empty when there is none.
std::string UnixPathOf(const std::string& path)
{
    typedef char* (CDECL * UNIX_NAME)(LPCWSTR);
    UNIX_NAME pfnUnixName =
        reinterpret_cast<UNIX_NAME>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    if (pfnUnixName == nullptr)
        return std::string();
    std::wstring wide(path.begin(), path.end());
    char* pszUnix = pfnUnixName(wide.c_str());
    if (pszUnix == nullptr)
        return std::string();
    std::string unix = pszUnix;
    HeapFree(GetProcessHeap(), 0, pszUnix);
    return unix;
}

} // namespace

SerialPortKeeper::SerialPortKeeper() : m_stopFile(m_folder / "stop")
{
    char szPrefix[MAX_PATH];
    DWORD cch = GetEnvironmentVariableA("WINEPREFIX", szPrefix, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH || !FileExists(kPython))
        return;
    const std::string script = m_folder / "keeper.py";
    const std::string ready = m_folder / "ready";
    if (!WriteTextFile(script, kKeeperScript))
        return;
    // A port number no link of the prefix uses yet.
    std::string port, link;
    for (int n = 40; n < 100 && port.empty(); ++n) {
        std::string candidate = std::string(szPrefix) + "/dosdevices/com" + std::to_string(n);
        std::string windowsPath = "Z:" + candidate;
        for (char& c : windowsPath)
            if (c == '/')
                c = '\\';
        if (GetFileAttributesA(windowsPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
            port = "COM" + std::to_string(n);
            link = candidate;
        }
    }
    const std::string unixReady = UnixPathOf(ready), unixStop = UnixPathOf(m_stopFile), unixScript = UnixPathOf(script);
    if (port.empty() || unixReady.empty() || unixStop.empty() || unixScript.empty())
        return;
    std::string command = std::string(kPython) + " " + unixScript + " " + link + " " + unixReady + " " + unixStop;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    // Wine hands out no usable handles for a Unix program: the link tells when it is gone.
    if (pi.hThread != nullptr)
        CloseHandle(pi.hThread);
    if (pi.hProcess != nullptr)
        CloseHandle(pi.hProcess);
    m_started = true;
    if (WaitUntil([&] { return FileExists(ready); }, 10000))
        m_port = port;
}

SerialPortKeeper::~SerialPortKeeper()
{
    if (!m_started)
        return;
    WriteTextFile(m_stopFile, "stop");
    // The keeper removes its link as it ends; one that does not is left to its own time limit.
    WaitUntil([&] { return FileExists(m_stopFile + ".done"); }, 5000);
}

} // namespace testbed
