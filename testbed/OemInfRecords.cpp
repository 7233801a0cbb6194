// The OEM INF record values, written raw in the install's format.
#include "testbed/OemInfRecords.h"

#include "foundation/files/FileDigest.h"
#include "foundation/registry/RegistryViews.h"
#include "setupfile/directives/DirectiveCodes.h"
#include "testbed/RawRegistry.h"
#include "testbed/TestBed.h"

namespace testbed {

// Writes, and looks up, one registry value per OEM INF, named by its path, in the view that
// GetInstallInfRecordView gives. The two writers differ in value type, and the lookup accepts
// both. A file that cannot be read for its digest fails before anything is written.
bool RecordOemInfWithIdentity(const std::string& oemInf, const std::string& package, const std::string& digestOf)
{
    std::string bytes;
    if (!ReadTextFile(digestOf.empty() ? oemInf : digestOf, bytes))
        return false;
    const std::string digest = DigestOfBytes(bytes.data(), bytes.size()).GetString();
    std::string data = oemInf;
    data += '\0';
    data += "PACKAGE=" + package;
    data += '\0';
    data += "SHA256=" + digest;
    data += '\0';
    // The second null in a row is the empty string that ends a REG_MULTI_SZ list.
    data += '\0';
    return RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_RECORD_KEY, GetInstallInfRecordView(), oemInf, REG_MULTI_SZ,
                       data);
}

bool RecordOemInfWithoutIdentity(const std::string& oemInf)
{
    return RawSetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_RECORD_KEY, GetInstallInfRecordView(), oemInf, REG_SZ,
                       oemInf);
}

// Type and data are fetched only to learn whether the value exists, so neither form is told apart
// here.
bool OemInfRecorded(const std::string& oemInf)
{
    DWORD type = 0;
    std::string data;
    return RawGetValue(HKEY_LOCAL_MACHINE, INSTALL_INF_OEM_RECORD_KEY, GetInstallInfRecordView(), oemInf, type, data);
}

} // namespace testbed
