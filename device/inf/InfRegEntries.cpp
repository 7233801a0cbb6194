// CInf: reading AddReg and DelReg lines into registry-entry records, with filters, for a section,
// a device's section family and the decoration fall-back, and applying a DelReg entry.
#include "device/inf/CInf.h"

#include "device/CDynamicApi.h"
#include "device/inf/InfText.h"
#include "foundation/core/Conversions.h"
#include "foundation/log/LogScope.h"
#include "foundation/registry/CRegistryKey.h"
#include "foundation/system/OSVersion.h"
#include "foundation/registry/RegistryView.h"

#include <string>

using inftext::Trim;
using inftext::Upper;

namespace {

// Case is ignored on both paths. The contains test folds both texts to upper case first, and an
// empty filter passes there, since an empty text is found in any other.
BOOL FieldMatches(const KString& ksField, LPCSTR pszFilter, BOOL bContains)
{
    if (bContains) {
        return Upper(ksField.GetText()).find(Upper(pszFilter)) != std::string::npos;
    }
    return lstrcmpiA(ksField.GetText(), pszFilter) == 0;
}

enum REG_FIELD_READ { REG_FIELD_READ_OK, REG_FIELD_ABSENT, REG_FIELD_TOO_LONG };

// One field of a registry line into pszOut (INF_FIELD_SIZE characters). A field that is there but
// does not fit is told apart from a missing one: read as missing it would name the default value
// or empty data, and the line would do something else than it says.
REG_FIELD_READ ReadRegField(INFCONTEXT& context, DWORD dwField, LPSTR pszOut)
{
    DWORD dwRequired = 0;
    if (GetDynamicApi()->KSetupGetStringField(&context, dwField, pszOut, INF_FIELD_SIZE, &dwRequired)) {
        pszOut[INF_FIELD_SIZE - 1] = '\0';
        return REG_FIELD_READ_OK;
    }
    // The last error must be read straight after the failed call, before another call can change
    // it. The required size is the second sign of a long field. It starts at 0, so a failure that
    // leaves it alone counts as absent.
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER || dwRequired > INF_FIELD_SIZE ? REG_FIELD_TOO_LONG
                                                                                      : REG_FIELD_ABSENT;
}

// The line is named by its place in its section, counted from 1.
void NoteRefusedRegLine(LPCSTR pszSection, const INFCONTEXT& context, DWORD dwField)
{
    const unsigned long ulLine = static_cast<unsigned long>(context.Line) + 1;
    LOG_SCOPE("CInf::ReadRegLine : [%s] line %lu", pszSection, ulLine);
    // One of the INF_FIELD_SIZE characters goes to the terminator, so the longest text that fits
    // is one shorter.
    _log.Failure("registry line %lu of [%s] refused: field %lu is longer than %lu characters", ulLine, pszSection,
                 static_cast<unsigned long>(dwField), static_cast<unsigned long>(INF_FIELD_SIZE - 1));
}

} // namespace

// Returns 0 when the line was read, otherwise the number of the field that was too long. In that
// case the entry is only partly filled and the caller must drop it. With bEmptyMarks a missing
// field is stored as INF_EMPTY_FIELD, which keeps it apart from a field that is present but empty.
DWORD CInf::ReadRegLine(INFCONTEXT& context, KRegEntry& entry, BOOL bFullData, BOOL bEmptyMarks)
{
    LPCSTR pszAbsent = bEmptyMarks ? INF_EMPTY_FIELD : "";
    char szField[INF_FIELD_SIZE];
    // The order must follow the field order of a registry line, because field n is stored through
    // element n - 1.
    KString* apFields[] = {&entry.ksRoot, &entry.ksSubKey, &entry.ksValueName, &entry.ksFlags};
    for (DWORD n = 1; n <= 4; ++n) {
        const REG_FIELD_READ eRead = ReadRegField(context, n, szField);
        if (eRead == REG_FIELD_TOO_LONG)
            return n;
        apFields[n - 1]->Assign(eRead == REG_FIELD_READ_OK ? szField : pszAbsent);
    }
    // Data begins at field 5. When that field is absent the later ones are not looked at.
    REG_FIELD_READ eRead = ReadRegField(context, 5, szField);
    if (eRead == REG_FIELD_TOO_LONG)
        return 5;
    if (eRead == REG_FIELD_ABSENT) {
        entry.ksData.Assign(pszAbsent);
        return 0;
    }
    std::string data(szField);
    // The INF parser splits data at its commas, so they are put back here: fields 5 to 7 holding
    // 01, 02 and 03 become "01,02,03". Without bFullData the loop does not run, so only field 5 is
    // kept and a long field after it does not refuse the line.
    for (DWORD n = 6; bFullData; ++n) {
        eRead = ReadRegField(context, n, szField);
        if (eRead == REG_FIELD_TOO_LONG)
            return n;
        if (eRead == REG_FIELD_ABSENT)
            break;
        data += ",";
        data += szField;
    }
    entry.ksData.Assign(data.c_str());
    return 0;
}

// Walks two levels: the directives of the install section, then the lines of each registry section
// they name. The visitor gets each line whose root matches and that could be read, along with
// whether a DelReg directive led to it. It returns true to end the whole walk.
void CInf::ForEachRegLine(LPCSTR pszSection, LPCSTR pszRoot, DWORD dwLineKinds, BOOL bFullData,
                          BOOL bEmptyMarks, const std::function<bool(const KRegEntry&, BOOL)>& visit)
{
    // Shared by three loops. The visitor's answer ends the lines of the current section, then the
    // loop over section names, then the directives. Without it a stop would end only the innermost
    // walk.
    bool bStop = false;
    ForEachLine(pszSection, [&](INFCONTEXT& directive) {
        BOOL bDelReg = FALSE;
        // Field 0 is the key to the left of the equals sign.
        if (FieldEquals(directive, 0, "DelReg")) {
            bDelReg = TRUE;
            if (!(dwLineKinds & INF_REGLINES_DELREG)) {
                return false;
            }
        } else if (!FieldEquals(directive, 0, "AddReg") || !(dwLineKinds & INF_REGLINES_ADDREG)) {
            return false;
        }
        char szRegSection[INF_FIELD_SIZE];
        // A directive may name several sections: "AddReg = A, B" gives A in field 1 and B in field
        // 2, and the first missing field ends the list.
        for (DWORD n = 1; !bStop && ReadField(directive, n, szRegSection); ++n) {
            ForEachLine(szRegSection, [&](INFCONTEXT& line) {
                // The root is compared before the full read, so a line under another root is
                // passed over without being checked for long fields or logged.
                if (!FieldEquals(line, 1, pszRoot)) {
                    return false;
                }
                KRegEntry entry;
                const DWORD dwTooLong = ReadRegLine(line, entry, bFullData, bEmptyMarks);
                // A refused line is logged and left out, and the walk goes on with the next line.
                if (dwTooLong != 0) {
                    NoteRefusedRegLine(szRegSection, line, dwTooLong);
                    return false;
                }
                bStop = visit(entry, bDelReg);
                return bStop;
            });
        }
        return bStop;
    });
}

// The chosen fields are joined by AND: with the sub-key and data flags both set, both fields must
// match the same filter text. A NULL filter, or flags that choose no field, lets the entry
// through.
BOOL CInf::PassesFilter(const KRegEntry& entry, LPCSTR pszFilter, DWORD dwFilterFlags)
{
    if (pszFilter == NULL) {
        return TRUE;
    }
    BOOL bContains = (dwFilterFlags & INF_FILTER_CONTAINS) != 0;
    if ((dwFilterFlags & INF_FILTER_SUBKEY) && !FieldMatches(entry.ksSubKey, pszFilter, bContains)) {
        return FALSE;
    }
    if ((dwFilterFlags & INF_FILTER_VALUE_NAME) && !FieldMatches(entry.ksValueName, pszFilter, bContains)) {
        return FALSE;
    }
    if ((dwFilterFlags & INF_FILTER_DATA) && !FieldMatches(entry.ksData, pszFilter, bContains)) {
        return FALSE;
    }
    return TRUE;
}

// Appends to the caller's list and returns TRUE only if this call added something. AddReg lines
// are read in either case; bDelReg brings in the DelReg lines as well.
BOOL CInf::GetRegEntries(LPCSTR pszSection, LPCSTR pszRoot, KRegEntryList* pList, BOOL bDelReg,
                         LPCSTR pszFilter, DWORD dwFilterFlags)
{
    BOOL bAdded = FALSE;
    CInfListNote note("CInf::GetRegEntries");
    DWORD dwKinds = INF_REGLINES_ADDREG | (bDelReg ? INF_REGLINES_DELREG : 0);
    ForEachRegLine(pszSection, pszRoot, dwKinds, TRUE, TRUE, [&](const KRegEntry& entry, BOOL bFromDelReg) {
        if (!PassesFilter(entry, pszFilter, dwFilterFlags)) {
            return false;
        }
        // With INF_FILTER_APPLY_DELREG a DelReg line that passes the filter is carried out in the
        // registry during the walk and does not enter the list, so it leaves the result FALSE.
        // Without that flag it is listed like an AddReg line.
        if (bFromDelReg && (dwFilterFlags & INF_FILTER_APPLY_DELREG)) {
            ApplyDelRegEntry(entry);
        } else if (note.Add(pList, entry)) {
            bAdded = TRUE;
        }
        return false;
    });
    return bAdded;
}

BOOL CInf::GetAddRegEntries(LPCSTR pszSection, LPCSTR pszRoot, KRegEntryList* pList)
{
    return GetRegEntries(pszSection, pszRoot, pList, FALSE, NULL, 0);
}

// dwFlags does two jobs: ForEachRegLine takes the line kinds from it, and the visitor takes the
// value-name bit. Only the first data field is kept here, unlike in GetRegEntries. The result is
// the count of the whole list, including entries it held before the call.
DWORD CInf::GetRegEntriesByFlags(LPCSTR pszSection, LPCSTR pszRoot, DWORD dwFlags,
                                 KRegEntryList* pList, LPCSTR pszValueName)
{
    CInfListNote note("CInf::GetRegEntriesByFlags");
    ForEachRegLine(pszSection, pszRoot, dwFlags, FALSE, TRUE, [&](const KRegEntry& entry, BOOL) {
        // The name is compared only when the bit is set and a name was given; otherwise each
        // visited line is listed.
        if ((dwFlags & INF_REGLINES_VALUE_NAME) && pszValueName != NULL &&
            lstrcmpiA(entry.ksValueName.GetText(), pszValueName) != 0) {
            return false;
        }
        note.Add(pList, entry);
        return false;
    });
    return pList->GetCount();
}

// Builds each section name from the install section, the decoration and one family part, and
// gathers them all into one list. The count returned covers the whole list, so a caller that wants
// to know what was added must compare it with the count before.
DWORD CInf::GetRegEntriesForDevice(LPCSTR pszDecoration, LPCSTR pszDeviceID, LPCSTR pszRoot,
                                   KRegEntryList* pList, LPCSTR pszFilter, DWORD dwFilterFlags)
{
    BOOL bAll = lstrcmpiA(pszDeviceID, "ALL") == 0;
    ForEachModelLine(pszDeviceID, [&](LPCSTR pszInstallSection) {
        for (LPCSTR pszPart : INF_SECTION_FAMILY) {
            std::string section = std::string(pszInstallSection) + pszDecoration + pszPart;
            GetRegEntries(section.c_str(), pszRoot, pList, FALSE, pszFilter, dwFilterFlags);
        }
        // For a single device the walk ends after its first model line, whether or not that line
        // gave entries. "ALL" goes on through the rest.
        return !bAll;
    });
    return pList->GetCount();
}

// Tries decorations from the most exact to none and stops at the first attempt that returns TRUE.
// With ".NTamd64.10.0" and at least three cuts allowed, the order is ".NTamd64.10.0",
// ".NTamd64.10", ".NTamd64", ".NT" and then the empty decoration.
BOOL CInf::ForEachDecorationAttempt(const std::function<BOOL(LPCSTR)>& attempt)
{
    std::string decoration(m_szDecorationTag);
    if (!decoration.empty()) {
        if (attempt(decoration.c_str())) {
            return TRUE;
        }
        for (int i = 0; i < INF_DECORATION_CUTS; ++i) {
            size_t dot = decoration.rfind('.');
            if (dot != std::string::npos) {
                decoration = Trim(decoration.substr(0, dot));
            }
            // Cutting ".NTamd64" at its leading dot leaves nothing. The loop ends here so that
            // ".NT" gets its turn before the empty decoration below.
            if (decoration.empty()) {
                break;
            }
            if (attempt(decoration.c_str())) {
                return TRUE;
            }
        }
    }
    return attempt(".NT") || attempt("");
}

DWORD CInf::GetRegEntriesAllDecorations(LPCSTR pszDeviceID, LPCSTR pszRoot, KRegEntryList* pList,
                                        LPCSTR pszFilter, DWORD dwFilterFlags)
{
    // An attempt finds something when it adds entries: a caller's list may hold some already.
    ForEachDecorationAttempt([&](LPCSTR pszDecoration) {
        DWORD dwBefore = pList->GetCount();
        // With 3 entries in the list beforehand, a count of 3 afterwards means this decoration
        // found nothing and the next is tried.
        return GetRegEntriesForDevice(pszDecoration, pszDeviceID, pszRoot, pList, pszFilter, dwFilterFlags) >
               dwBefore;
    });
    return pList->GetCount();
}

// The tests run in a fixed order: the marker text is settled first, and the empty-field mark is
// kept away from the number conversion. A NULL or a flag that matches no test gives REG_SZ.
DWORD CInf::ConvertRegFlagToType(LPCSTR pszFlags)
{
    if (pszFlags == NULL) {
        return REG_SZ;
    }
    if (lstrcmpiA(pszFlags, INF_REG_MARKER_FLAG) == 0) {
        return INF_REG_MARKER_TYPE;
    }
    if (lstrcmpiA(pszFlags, INF_EMPTY_FIELD) != 0 && ConvertStrToNum(pszFlags) == FLG_ADDREG_TYPE_DWORD) {
        return REG_DWORD;
    }
    if (lstrcmpA(pszFlags, "1") == 0) {
        return REG_BINARY;
    }
    return REG_SZ;
}

void CInf::ApplyDelRegEntry(const KRegEntry& entry)
{
    ApplyDelRegEntry(entry, GetSystemKeyView());
}

// Deletes the named value first and then the key, but the key only if it is empty by then. The
// order matters: a key whose last value has just gone can be removed in the same call.
void CInf::ApplyDelRegEntry(const KRegEntry& entry, REGSAM samView)
{
    LOG_SCOPE("CInf::ApplyDelRegEntry : %s\\%s : %s", entry.ksRoot.GetText(), entry.ksSubKey.GetText(),
              entry.ksValueName.GetText());
    LPCSTR pszSubKey = entry.ksSubKey.GetText();
    // Without a key the line would name the root itself: nothing is deleted there.
    if (*pszSubKey == '\0' || lstrcmpiA(pszSubKey, INF_EMPTY_FIELD) == 0) {
        return;
    }
    CRegistryKey registry(entry.ksRoot.GetText(), NULL, samView, FALSE);
    if (!registry.IsKeyPresent(pszSubKey)) {
        return;
    }
    // An entry that carries the empty-field mark as its value name has no value to delete, so only
    // the test for an empty key remains.
    if (lstrcmpiA(entry.ksValueName.GetText(), INF_EMPTY_FIELD) != 0) {
        registry.DeleteValue(pszSubKey, entry.ksValueName.GetText());
    }
    std::string upper = Upper(pszSubKey);
    // Run and RunOnce are shared with other programs, so these keys stay even when empty. The
    // search looks anywhere in the upper-cased path, so the two constants must be in upper case to
    // match.
    if (upper.find(REGKEY_RUNONCE_KEY) != std::string::npos || upper.find(REGKEY_RUN_KEY) != std::string::npos) {
        return;
    }
    if (registry.IsKeyEmpty(pszSubKey)) {
        registry.DeleteKeyTree(pszSubKey, TRUE, FALSE, TRUE);
    }
}
