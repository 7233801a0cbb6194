// CStringList: the one compilation of the string list; it also checks that every member of the
// list template compiles.
#include "framework/CStringList.h"

template class CList<CString, const CString&>;

CStringList::CStringList(int nBlockSize) : CList<CString, const CString&>(nBlockSize)
{
}
