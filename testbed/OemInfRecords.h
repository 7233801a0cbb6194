// The INF install directive's record of the OEM INFs it made (HKLM
// "SOFTWARE\Telvoric\VRDQ\InstallInf", the record's view), written as an install of this program
// writes it, with the identity of the package, or as an earlier install wrote it, the path alone.
#pragma once

#include <string>

namespace testbed {

// A value named by the path: a multi-string of the path, "PACKAGE=" and the store package named,
// "SHA256=" and the digest of the file's bytes as they are now (digestOf: of that file's bytes
// instead, when given).
bool RecordOemInfWithIdentity(const std::string& oemInf, const std::string& package,
                              const std::string& digestOf = std::string());
// A value named by the path with the path as its plain string: no identity.
bool RecordOemInfWithoutIdentity(const std::string& oemInf);
// Whether the record holds a value for the path (either form).
bool OemInfRecorded(const std::string& oemInf);

} // namespace testbed
