// CInstallWA1: workarounds of the install engine for particular Windows versions (first group).
#pragma once

class CInstallWA1 {
};
