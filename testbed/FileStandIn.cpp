// A file put in place of another by a rename, never by a write into the other.
#include "testbed/FileStandIn.h"

#include <windows.h>

namespace testbed {

bool PutFileInPlaceOf(const std::string& source, const std::string& target)
{
    const std::string copy = target + ".testbed-new";
    if (!CopyFileA(source.c_str(), copy.c_str(), FALSE))
        return false;
    if (MoveFileExA(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    DeleteFileA(copy.c_str());
    return false;
}

} // namespace testbed
