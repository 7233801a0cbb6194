// The maker's own driver package, told by its INF's provider name, then by its manufacturer names
// where no model is on another vendor's board, or by the vendor of every device its models serve.
#include "uninstall/removal/MakerPackage.h"

#include "device/devnode/DevNodeCodes.h"
#include "device/inf/CInf.h"
#include "device/inf/InfCodes.h"
#include "foundation/log/LogScope.h"
#include "framework/CString.h"
#include "framework/CStringList.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The subsystem field of PCI and HD Audio hardware IDs: four hex digits of the board's vendor and
// four of its device, in the order the bus gives them. The buses that carry HD Audio codecs (the
// HD Audio bus and Intel's audio bus, whose IDs take its form) give the vendor first.
#define MAKER_SUBSYSTEM_FIELD "SUBSYS_"
constexpr size_t MAKER_SUBSYSTEM_DIGITS = 8;
struct SUBSYSTEM_BUS {
    const char* pszBus;
    bool bVendorFirst;
};
constexpr SUBSYSTEM_BUS SUBSYSTEM_BUSES[] = {
    {DEVNODE_HDAUDIO_BUS, true}, {DEVNODE_INTELAUDIO_BUS, true}, {DEVNODE_BUS_PCI, false}};
// Subsystem vendors that name no board maker: an unprogrammed subsystem, or an erased one.
constexpr const char* NO_BOARD_VENDORS[] = {"0000", "FFFF"};
// The fields that start the part after the bus of a device class's ID ("USB\CLASS_01&SUBCLASS_01",
// "PCI\CC_0403"): such an ID names no vendor.
constexpr const char* CLASS_ID_FIELDS[] = {"CLASS_", "CC_"};

// What a hardware ID shows of the board its device sits on.
enum class Board {
    None,    // no subsystem field, or one that names no vendor
    Maker,   // the subsystem's vendor is the maker's
    Other,   // another vendor's: that vendor's board around the device
    Unread,  // a bus whose subsystem value has no known order, or a value not of eight digits
};

bool IsWordChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// The maker's name as a whole word: "TELVORIC INC." and "(TELVORIC)" hold it, "TELVORICA",
// "QUORVANETELVORIC" and "QUORVANE_TELVORIC" do not.
BOOL HoldsMakerName(CInf& inf, LPSTR pszText)
{
    inf.ResolveStringToken(pszText);
    CString csText = pszText;
    csText.MakeUpper();
    const std::string text = csText.GetString();
    const size_t nMark = std::strlen(MAKER_INF_NAME_MARK);
    for (size_t at = text.find(MAKER_INF_NAME_MARK); at != std::string::npos;
         at = text.find(MAKER_INF_NAME_MARK, at + 1)) {
        if ((at == 0 || !IsWordChar(text[at - 1])) &&
            (at + nMark == text.size() || !IsWordChar(text[at + nMark])))
            return TRUE;
    }
    return FALSE;
}

// The bus is the ID's part before its first backslash; an ID without one has none.
std::string BusOf(const std::string& id)
{
    const size_t nSlash = id.find('\\');
    return nSlash == std::string::npos ? std::string() : id.substr(0, nSlash);
}

Board BoardOf(const std::string& id)
{
    size_t at = id.find(MAKER_SUBSYSTEM_FIELD);
    // The field starts the part after the bus or follows a "&", as the vendor's does.
    while (at != std::string::npos && at != 0 && id[at - 1] != '\\' && id[at - 1] != '&')
        at = id.find(MAKER_SUBSYSTEM_FIELD, at + 1);
    if (at == std::string::npos)
        return Board::None;
    std::string value = id.substr(at + std::strlen(MAKER_SUBSYSTEM_FIELD));
    value = value.substr(0, value.find('&'));
    if (value.size() != MAKER_SUBSYSTEM_DIGITS)
        return Board::Unread;
    const std::string bus = BusOf(id);
    const size_t nVendor = std::strlen(MAKER_VENDOR_ID);
    for (const SUBSYSTEM_BUS& known : SUBSYSTEM_BUSES) {
        if (bus != known.pszBus)
            continue;
        const std::string vendor = known.bVendorFirst ? value.substr(0, nVendor) : value.substr(value.size() - nVendor);
        for (const char* pszNoBoard : NO_BOARD_VENDORS)
            if (vendor == pszNoBoard)
                return Board::None;
        return vendor == MAKER_VENDOR_ID ? Board::Maker : Board::Other;
    }
    return Board::Unread;
}

bool IsClassId(const std::string& id)
{
    const size_t nSlash = id.find('\\');
    const std::string rest = nSlash == std::string::npos ? id : id.substr(nSlash + 1);
    for (const char* pszField : CLASS_ID_FIELDS)
        if (rest.compare(0, std::strlen(pszField), pszField) == 0)
            return true;
    return false;
}

// The INF's model hardware IDs, upper case.
void ReadModelIDs(LPCSTR pszInf, CStringList& cslIDs)
{
    CInf inf;
    if (inf.Initialize(pszInf, TRUE))
        inf.GetModelHardwareIDList(cslIDs);
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;)
        cslIDs.GetNext(pos).MakeUpper();
}

// The first model ID that shows another vendor's board; NULL when none does.
const CString* FindOtherBoard(const CStringList& cslIDs)
{
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        const CString& csId = cslIDs.GetNext(pos);
        if (BoardOf(csId.GetString()) == Board::Other)
            return &csId;
    }
    return NULL;
}

// Every model ID that names a vendor names the maker's, on the maker's board or on none that the
// ID shows; a class ID is passed over. FALSE without one ID of the maker's.
BOOL ServesMakerDevicesOnly(const CStringList& cslIDs)
{
    BOOL bMakerSeen = FALSE;
    for (POSITION pos = cslIDs.GetHeadPosition(); pos != NULL;) {
        const std::string id = cslIDs.GetNext(pos).GetString();
        if (IsClassId(id))
            continue;
        const Board board = BoardOf(id);
        if (!IsMakerHardwareId(id.c_str()) || (board != Board::None && board != Board::Maker))
            return FALSE;
        bMakerSeen = TRUE;
    }
    return bMakerSeen;
}

} // namespace

BOOL IsMakerHardwareId(const char* pszUpperId)
{
    if (pszUpperId == NULL)
        return FALSE;
    const size_t nVendor = std::strlen(MAKER_VENDOR_ID);
    for (const char* pszField : MAKER_VENDOR_FIELDS) {
        // The vendor field starts the ID's part after the bus or follows a "&".
        for (const char* p = std::strstr(pszUpperId, pszField); p != NULL; p = std::strstr(p + 1, pszField)) {
            const BOOL bFieldStart = p == pszUpperId || p[-1] == '\\' || p[-1] == '&';
            const char* pszValue = p + std::strlen(pszField);
            if (bFieldStart && std::strncmp(pszValue, MAKER_VENDOR_ID, nVendor) == 0 &&
                (pszValue[nVendor] == '&' || pszValue[nVendor] == '\0'))
                return TRUE;
        }
    }
    return FALSE;
}

BOOL IsMakerPackageInf(LPCSTR pszInf)
{
    LOG_SCOPE("IsMakerPackageInf : %s", pszInf);
    CInf inf;
    if (!inf.Initialize(pszInf, FALSE)) {
        _log.Exit("IsMakerPackageInf : bRetVal = 0 (not opened)");
        return FALSE;
    }
    char szText[INF_FIELD_SIZE] = {};
    // The maker publishes its own packages: what boards their models name does not change whose
    // they are (a codec maker's package lists its codec on computer makers' boards).
    if (inf.GetKeyValue("Version", "Provider", szText, 1) && HoldsMakerName(inf, szText)) {
        _log.Exit("IsMakerPackageInf : bRetVal = 1 (the maker's provider name)");
        return TRUE;
    }
    CStringList cslIDs;
    ReadModelIDs(pszInf, cslIDs);
    BOOL bRetVal = FALSE;
    for (DWORD dwLine = 0; !bRetVal && inf.GetLineField("Manufacturer", szText, 0, dwLine); ++dwLine)
        bRetVal = HoldsMakerName(inf, szText);
    // A board vendor's package for the maker's chip may name the maker as its manufacturer: there
    // the board decides.
    const CString* pcsOther = bRetVal ? FindOtherBoard(cslIDs) : NULL;
    if (pcsOther != NULL) {
        _log.Line("its model %s is on another vendor's board: the package is that vendor's", pcsOther->GetString());
        bRetVal = FALSE;
    } else if (!bRetVal && ServesMakerDevicesOnly(cslIDs)) {
        _log.Line("its models serve the maker's devices alone");
        bRetVal = TRUE;
    }
    _log.Exit("IsMakerPackageInf : bRetVal = %d", bRetVal);
    return bRetVal;
}
