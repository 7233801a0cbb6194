// Comma-separated lists of the command line.
#include "app/cmdline/CommaList.h"

void SplitCommaList(const CString& csList, CStringList& pieces)
{
    int nStart = 0;
    // For "A," nStart ends at 2, the length, so one last empty piece is read and skipped.
    while (nStart <= csList.GetLength()) {
        const int nComma = csList.Find(',', nStart);
        const int nEnd = nComma < 0 ? csList.GetLength() : nComma;
        CString csPiece = csList.Mid(nStart, nEnd - nStart);
        csPiece.Trim();
        // Tested after the trim, so a piece of blanks alone, as in "A, ,B", is dropped too.
        if (!csPiece.IsEmpty())
            pieces.AddTail(csPiece);
        if (nComma < 0)
            break;
        nStart = nComma + 1;
    }
}
