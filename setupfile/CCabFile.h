// CCabFile: the cabinet files that setup INI files name. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

#include "foundation/core/KRecords.h"

#include <windows.h>

class CCabFile {
public:
    // ---- Extraction (CabFile.cpp) ----
    // Extracts the cabinet's files into the folder; the extracted files are added to the list when
    // one is given. FALSE when nothing could be extracted.
    BOOL ExtractCabFile(LPCSTR pszCabFile, LPCSTR pszCabExtractPath, KCopyFileList* pList);
};
