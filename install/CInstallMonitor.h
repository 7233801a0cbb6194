// CInstallMonitor: the wait for Windows to finish the device installs a run started.
#pragma once

class CInstallMonitor {
};
