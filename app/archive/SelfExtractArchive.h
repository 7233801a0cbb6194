// The install engine's view of the self-extracting archive, served by CSelfExtractor: the writer
// for a new package and the reader of the package the running program carries.
#pragma once

#include "install/package/SelfExtractArchive.h"

// TRUE when the running program carries an archive; its trailer distance is stored.
BOOL FindOwnArchive(DWORD* pdwTrailerDistance);
// A new archive object for one build or extraction (NULL when memory runs out).
ISelfExtractArchive* CreateSelfExtractArchive();
