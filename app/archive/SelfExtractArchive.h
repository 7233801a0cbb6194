// The install engine's view of the self-extracting archive, served by CSelfExtractor: the writer
// for a new package and the reader of the package the running program carries.
#pragma once

#include "install/package/SelfExtractArchive.h"

// TRUE when the running program carries an archive, read from the file it runs from whoever holds
// that (and TRUE when that file cannot be read at all); its trailer distance is stored.
BOOL FindOwnArchive(DWORD* pdwTrailerDistance);
// TRUE when the program's own file is held for the run (OwnProgramFile.h): a package reads its
// archive only through that hold.
BOOL HoldOwnProgramFile();
// A new archive object for one build or extraction (NULL when memory runs out).
ISelfExtractArchive* CreateSelfExtractArchive();
