// The one door between the setup program and the codec firmware library: connect to the first of
// the maker's codecs, check that the file suits it, write it with verification, and say TRUE
// only when the update ran clean and no byte differed.
#pragma once

#include "firmware/frontend/IUpgradeFWLog.h"

#include <windows.h>

class CUpgradeFW {
public:
    explicit CUpgradeFW(IUpgradeFWLog& log) : m_log(log) {}

    BOOL UpgradeFW(LPCSTR pszFWFilePath);

private:
    IUpgradeFWLog& m_log;
};
