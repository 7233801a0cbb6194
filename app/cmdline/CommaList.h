// Comma-separated lists of the command line ("PPATH" folders, "VHW_PNPID" device IDs).
#pragma once

#include "framework/CString.h"
#include "framework/CStringList.h"

// Appends each comma-separated piece of the text, trimmed; empty pieces are skipped.
void SplitCommaList(const CString& csList, CStringList& pieces);
