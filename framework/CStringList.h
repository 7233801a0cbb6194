// CStringList: a CList of CString. Texts can be added and searched for as plain char pointers;
// Find compares case-sensitively.
#pragma once

#include "framework/CList.h"
#include "framework/CString.h"

// Compiled once, in CStringList.cpp.
extern template class CList<CString, const CString&>;

class CStringList : public CList<CString, const CString&> {
public:
    explicit CStringList(int nBlockSize = 10);
};
