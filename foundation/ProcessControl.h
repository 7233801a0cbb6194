// Getting running programs out of the way and recognising them: asking an application to exit,
// finding and terminating processes by executable name, and telling the program's own running
// copies by their version block.
#pragma once

#include <windows.h>

// TRUE when the executable's description in the US-English Unicode block is one of the program's
// own (the first four own descriptions). Logs only a TRUE answer.
BOOL IsThisTheYOR(LPCSTR szFileName);
