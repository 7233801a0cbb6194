// CException: the base of the framework's exceptions. They are thrown as pointers made with
// new; whoever catches one ends it with Delete().
#pragma once

#include "framework/CObject.h"

#include <windows.h>

class CException : public CObject {
public:
    void Delete() { delete this; }

    // A text for the user; FALSE when there is none (the buffer then holds empty text).
    virtual BOOL GetErrorMessage(char* pszError, UINT nMaxError, UINT* pnHelpContext = NULL) const
    {
        if (pszError != nullptr && nMaxError > 0) {
            pszError[0] = '\0';
        }
        if (pnHelpContext != nullptr) {
            *pnHelpContext = 0;
        }
        return FALSE;
    }

protected:
    CException() = default;
};
