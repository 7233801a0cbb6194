// The install engine's view of the self-extracting archive, served by CSelfExtractor: the writer
// for a new package and the reader of the package the running program carries.
#pragma once

#include "install/package/SelfExtractArchive.h"

// TRUE when the running program carries an archive, read from the end of its held file
// (OwnImageView.h); its trailer distance is stored. TRUE as well when that file is not held or its
// end cannot be read whole: such a run is a package's, and fails.
BOOL FindOwnArchive(DWORD* pdwTrailerDistance);
// TRUE when the program's own file is held for the run (OwnProgramFile.h) and the last look at it
// read its end whole: a package reads its archive only through that hold.
BOOL HoldOwnProgramFile();
// A new archive object for one build or extraction (NULL when memory runs out).
ISelfExtractArchive* CreateSelfExtractArchive();
