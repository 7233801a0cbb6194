// The service start-trigger records of ChangeServiceConfig2W(SERVICE_CONFIG_TRIGGER_INFO). The
// toolchain's headers name most constants but not the records, so they are declared here, in a
// namespace of their own so that they never clash with a later header that has them.
#pragma once

#include <windows.h>

namespace svctrigger {

// SERVICE_TRIGGER_ACTION_SERVICE_START (missing from the headers): the trigger starts the service.
// The trigger and data types (SERVICE_TRIGGER_TYPE_*, SERVICE_TRIGGER_DATA_TYPE_*) are there.
constexpr DWORD ACTION_SERVICE_START = 1;

struct SPECIFIC_DATA_ITEM {
    DWORD dwDataType;
    DWORD cbData;
    PBYTE pData;
};

struct TRIGGER {
    DWORD dwTriggerType;
    DWORD dwAction;
    GUID* pTriggerSubtype;
    DWORD cDataItems;
    SPECIFIC_DATA_ITEM* pDataItems;
};

struct TRIGGER_INFO {
    DWORD cTriggers;
    TRIGGER* pTriggers;
    PBYTE pReserved;
};

} // namespace svctrigger
