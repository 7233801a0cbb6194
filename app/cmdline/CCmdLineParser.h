// Finds one switch in a command line, checks its value against the form the caller expects,
// returns the value and cuts the switch out of the line, so that a caller can take a line apart
// switch by switch and treat whatever remains as unrecognised text.
#pragma once

#include "framework/CString.h"

#include <windows.h>

// Value forms of GetSwitchValue; a form N >= 0 accepts a decimal value of at most N (not 0).
enum : int {
    SWITCH_VALUE_NONE = -1,          // a flag: accepted only without a value
    SWITCH_VALUE_REQUIRED = -2,      // accepted only with a value
    SWITCH_VALUE_OPTIONAL = -3,      // always accepted, the value may be empty
    SWITCH_VALUE_ALL_IF_EMPTY = -4,  // always accepted, an empty value reads "ALL"
};

// The value that SWITCH_VALUE_ALL_IF_EMPTY gives for an empty value.
#define SWITCH_VALUE_ALL "ALL"

// The keywords of an update-package "V" switch, written NAME=value without a leading "-" or "/".
// In keyword form a value ends where the next of them begins.
#define MUP_KEYWORD_EXTRACTDRIVERS "EXTRACTDRIVERS"
#define MUP_KEYWORD_FORCE "FORCE"
#define MUP_KEYWORD_LOGFILE "LOGFILE"

class CCmdLineParser {
public:
    // Looks for the switch pszSwitch (its name without the leading "-" or "/", in upper case: the
    // comparison is exact). On acceptance the switch is cut out of csCmdLine and its value stored
    // in csValue; both stay untouched otherwise. With bAllOccurrences every occurrence is examined
    // and the last accepted value is returned; with bKeywordForm the switch may also be written as
    // the bare name, blanks, "=" and the value. TRUE when at least one occurrence was accepted.
    BOOL GetSwitchValue(CString& csCmdLine, LPCSTR pszSwitch, int nValueForm, CString& csValue,
                        BOOL bAllOccurrences, BOOL bKeywordForm = FALSE) const;

protected:
    // TRUE when the character at nPos starts a switch: "-" or "/"; in keyword form instead
    // when a keyword follows (IsKeywordFollowing).
    BOOL IsSwitchStart(const CString& csLine, int nPos, BOOL bKeywordForm) const;
    // TRUE when at nPos one or more blanks lead to a known keyword written as NAME=.
    BOOL IsKeywordFollowing(const CString& csLine, int nPos) const;
    // For the double quote at nPos: TRUE when it ends a quoted value, that is when only blanks
    // stand between it and the end of the line or the start of the next switch.
    BOOL IsValueEndQuote(const CString& csLine, int nPos, BOOL bKeywordForm) const;

private:
    // The quoted state after the double quote at nPos: a quote opens a quoted stretch, and one
    // inside it closes it only when IsValueEndQuote holds. Finding a switch and reading its value
    // keep this one rule, so text hidden from the one is hidden from the other: a switch is never
    // seen in a line where the value before it swallows it, whichever switch is read first.
    bool QuotedAfter(const CString& csLine, int nPos, bool bQuoted, BOOL bKeywordForm) const;
    BOOL FindSwitch(const CString& csLine, int nSearchPos, LPCSTR pszSwitch, BOOL bKeywordForm,
                    int& nSwitchStart, int& nValueStart) const;
    int FindValueEnd(const CString& csLine, int nValueStart, BOOL bKeywordForm) const;
    BOOL IsValueAccepted(CString& csValue, int nValueForm) const;
};
