// Whether an open file is the one the running program was started from, so that a program that
// reads its own file reads what runs and not a file put at its path since.
#pragma once

#include <windows.h>

// TRUE when hFile is the file that the program's executable image was made of. The system names
// that file where it keeps the image (Windows by its present name, renames included); that name,
// opened again, must reach the same file as hFile. FALSE when it is another file or the question
// cannot be answered.
BOOL IsRunningImageFile(HANDLE hFile);

// The file the program's image was made of, opened for reading by the name the system gives for it,
// whoever else holds it (it shares everything): what the program runs is what is read. NULL when it
// cannot be opened. The caller closes it.
HANDLE OpenRunningImageForReading();
