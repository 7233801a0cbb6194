// The forwarders of the run-time loader for the INF files, cabinets and file queues; what each
// answers when its library or export is missing is listed at the top of CDynamicApiForwarders.cpp.
#include "device/CDynamicApi.h"
#include "device/DynamicApiFind.h"

// Resolves SetupAPI's INF, cabinet and file-queue functions at run time and passes calls on to
// them. A method asks Find for the export by name, with a member of DEVICE_API_TABLE that gives
// the pointer its type, and hands its arguments over unchanged. A null pointer from Find becomes
// FALSE, NULL or no action, so callers need no loading code. An INF handle runs from an open
// method through the line and field readers to KSetupCloseInfFile; a queue context runs from
// KSetupInitDefaultQueueCallback to KSetupTermDefaultQueueCallback.
BOOL CDynamicApi::KSetupCopyOEMInf(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation,
                                   DWORD OEMSourceMediaType, DWORD CopyStyle,
                                   PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                   PDWORD RequiredSize, PSTR* DestinationInfFileNameComponent)
{
    // The lookup needs the name as exported, so the A that the Windows headers add through a macro
    // is spelled out here.
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupCopyOEMInf, DYNAMIC_API_SETUPAPI, "SetupCopyOEMInfA");
    return pfn ? pfn(SourceInfFileName, OEMSourceMediaLocation, OEMSourceMediaType, CopyStyle,
                     DestinationInfFileName, DestinationInfFileNameSize, RequiredSize,
                     DestinationInfFileNameComponent)
               : FALSE;
}

// SetupAPI calls MsgHandler back for the files in the cabinet and gives it Context untouched. When
// the export is missing, the handler is not called at all.
BOOL CDynamicApi::KSetupIterateCabinet(PCSTR CabinetFile, DWORD Reserved,
                                       PSP_FILE_CALLBACK_A MsgHandler, PVOID Context)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupIterateCabinet, DYNAMIC_API_SETUPAPI,
                    "SetupIterateCabinetA");
    return pfn ? pfn(CabinetFile, Reserved, MsgHandler, Context) : FALSE;
}

void CDynamicApi::KSetupCloseInfFile(HINF InfHandle)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupCloseInfFile, DYNAMIC_API_SETUPAPI,
                    "SetupCloseInfFile");
    // There is no result to return, so a missing export simply leaves the handle alone.
    if (pfn)
        pfn(InfHandle);
}

// MsgHandler and Context belong together: the default handler from KGetSetupDefaultQueueCallback
// works only with a context made by KSetupInitDefaultQueueCallback.
BOOL CDynamicApi::KSetupInstallFromInfSection(HWND Owner, HINF InfHandle, PCSTR SectionName,
                                              UINT Flags, HKEY RelativeKeyRoot,
                                              PCSTR SourceRootPath, UINT CopyFlags,
                                              PSP_FILE_CALLBACK_A MsgHandler, PVOID Context,
                                              HDEVINFO DeviceInfoSet,
                                              PSP_DEVINFO_DATA DeviceInfoData)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupInstallFromInfSection, DYNAMIC_API_SETUPAPI,
                    "SetupInstallFromInfSectionA");
    return pfn ? pfn(Owner, InfHandle, SectionName, Flags, RelativeKeyRoot, SourceRootPath,
                     CopyFlags, MsgHandler, Context, DeviceInfoSet, DeviceInfoData)
               : FALSE;
}

// The caller owns the returned context and ends it with KSetupTermDefaultQueueCallback. NULL means
// there is no context, whether the export was missing or SetupAPI failed.
PVOID CDynamicApi::KSetupInitDefaultQueueCallback(HWND OwnerWindow)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupInitDefaultQueueCallback, DYNAMIC_API_SETUPAPI,
                    "SetupInitDefaultQueueCallback");
    return pfn ? pfn(OwnerWindow) : NULL;
}

PSP_FILE_CALLBACK_A CDynamicApi::KGetSetupDefaultQueueCallback()
{
    // The address is returned, not called. It points into SETUPAPI.DLL, so it must not be used
    // after FreeLibraries or SetLibraryName has released that library.
    return Find(&DEVICE_API_TABLE::pfnSetupDefaultQueueCallback, DYNAMIC_API_SETUPAPI, "SetupDefaultQueueCallbackA");
}

// Both parameters may be the same context, which is how CInf steps through a section. A missing
// export looks like the last line, so such loops end.
BOOL CDynamicApi::KSetupFindNextLine(PINFCONTEXT ContextIn, PINFCONTEXT ContextOut)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupFindNextLine, DYNAMIC_API_SETUPAPI,
                    "SetupFindNextLine");
    return pfn ? pfn(ContextIn, ContextOut) : FALSE;
}

BOOL CDynamicApi::KSetupGetStringField(PINFCONTEXT Context, DWORD FieldIndex, PSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetStringField, DYNAMIC_API_SETUPAPI,
                    "SetupGetStringFieldA");
    return pfn ? pfn(Context, FieldIndex, ReturnBuffer, ReturnBufferSize, RequiredSize) : FALSE;
}

// The data comes back as bytes, not text, so the export has no A or W form and the size counts
// bytes.
BOOL CDynamicApi::KSetupGetBinaryField(PINFCONTEXT Context, DWORD FieldIndex, PBYTE ReturnBuffer,
                                       DWORD ReturnBufferSize, LPDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetBinaryField, DYNAMIC_API_SETUPAPI,
                    "SetupGetBinaryField");
    return pfn ? pfn(Context, FieldIndex, ReturnBuffer, ReturnBufferSize, RequiredSize) : FALSE;
}

// A NULL Key accepts the first line of the section whatever its key. The filled Context is the
// starting point for KSetupFindNextLine and the field readers.
BOOL CDynamicApi::KSetupFindFirstLine(HINF InfHandle, PCSTR Section, PCSTR Key,
                                      PINFCONTEXT Context)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupFindFirstLine, DYNAMIC_API_SETUPAPI,
                    "SetupFindFirstLineA");
    return pfn ? pfn(InfHandle, Section, Key, Context) : FALSE;
}

// NULL stands for a missing export, while SetupAPI itself reports a failed open with
// INVALID_HANDLE_VALUE.
HINF CDynamicApi::KSetupOpenInfFile(PCSTR FileName, PCSTR InfClass, DWORD InfStyle,
                                    PUINT ErrorLine)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupOpenInfFile, DYNAMIC_API_SETUPAPI,
                    "SetupOpenInfFileA");
    return pfn ? pfn(FileName, InfClass, InfStyle, ErrorLine) : NULL;
}

BOOL CDynamicApi::KSetupGetTargetPath(HINF InfHandle, PINFCONTEXT InfContext, PCSTR Section,
                                      PSTR ReturnBuffer, DWORD ReturnBufferSize,
                                      PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetTargetPath, DYNAMIC_API_SETUPAPI,
                    "SetupGetTargetPathA");
    return pfn ? pfn(InfHandle, InfContext, Section, ReturnBuffer, ReturnBufferSize, RequiredSize)
               : FALSE;
}

BOOL CDynamicApi::KSetupGetSourceFileLocation(HINF InfHandle, PINFCONTEXT InfContext,
                                              PCSTR FileName, PUINT SourceId, PSTR ReturnBuffer,
                                              DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetSourceFileLocation, DYNAMIC_API_SETUPAPI,
                    "SetupGetSourceFileLocationA");
    return pfn ? pfn(InfHandle, InfContext, FileName, SourceId, ReturnBuffer, ReturnBufferSize,
                     RequiredSize)
               : FALSE;
}

BOOL CDynamicApi::KSetupUninstallOEMInf(PCSTR InfFileName, DWORD Flags, PVOID Reserved)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupUninstallOEMInf, DYNAMIC_API_SETUPAPI,
                    "SetupUninstallOEMInfA");
    return pfn ? pfn(InfFileName, Flags, Reserved) : FALSE;
}

// Callers count Index up from 0 until FALSE. With the export missing, FALSE comes at index 0, so
// the file appears to have no sections.
BOOL CDynamicApi::KSetupEnumInfSections(HINF InfHandle, UINT Index, PSTR Buffer, UINT Size,
                                        UINT* SizeNeeded)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupEnumInfSections, DYNAMIC_API_SETUPAPI,
                    "SetupEnumInfSectionsA");
    return pfn ? pfn(InfHandle, Index, Buffer, Size, SizeNeeded) : FALSE;
}

BOOL CDynamicApi::KSetupGetInfDriverStoreLocation(PCSTR FileName,
                                                  PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                  PCSTR LocaleName, PSTR ReturnBuffer,
                                                  DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    // Windows before Vista has no such export, so this lookup can fail there although the other
    // SetupAPI calls work.
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetInfDriverStoreLocation, DYNAMIC_API_SETUPAPI,
                    "SetupGetInfDriverStoreLocationA");
    return pfn ? pfn(FileName, AlternatePlatformInfo, LocaleName, ReturnBuffer, ReturnBufferSize,
                     RequiredSize)
               : FALSE;
}

// The line is named either by Context or by handle, section and key together.
BOOL CDynamicApi::KSetupGetLineText(PINFCONTEXT Context, HINF InfHandle, PCSTR Section, PCSTR Key,
                                    PSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetLineText, DYNAMIC_API_SETUPAPI, "SetupGetLineTextA");
    return pfn ? pfn(Context, InfHandle, Section, Key, ReturnBuffer, ReturnBufferSize, RequiredSize) : FALSE;
}

// The wide form has its own table member because its pointer type differs. The handle is an
// ordinary HINF, so KSetupCloseInfFile closes it too.
HINF CDynamicApi::KSetupOpenInfFileW(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupOpenInfFileW, DYNAMIC_API_SETUPAPI, "SetupOpenInfFileW");
    return pfn ? pfn(FileName, InfClass, InfStyle, ErrorLine) : NULL;
}

BOOL CDynamicApi::KSetupFindFirstLineW(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupFindFirstLineW, DYNAMIC_API_SETUPAPI, "SetupFindFirstLineW");
    return pfn ? pfn(InfHandle, Section, Key, Context) : FALSE;
}

// ReturnBufferSize counts characters, not bytes: a WCHAR buffer of 260 elements is passed as 260,
// not 520.
BOOL CDynamicApi::KSetupGetStringFieldW(PINFCONTEXT Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                        DWORD ReturnBufferSize, PDWORD RequiredSize)
{
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupGetStringFieldW, DYNAMIC_API_SETUPAPI, "SetupGetStringFieldW");
    return pfn ? pfn(Context, FieldIndex, ReturnBuffer, ReturnBufferSize, RequiredSize) : FALSE;
}

void CDynamicApi::KSetupTermDefaultQueueCallback(PVOID Context)
{
    // KSetupInitDefaultQueueCallback may have returned NULL, so its result can be passed here
    // unchecked. Leaving early also avoids looking up the export for nothing.
    if (Context == NULL) {
        return;
    }
    auto pfn = Find(&DEVICE_API_TABLE::pfnSetupTermDefaultQueueCallback, DYNAMIC_API_SETUPAPI,
                    "SetupTermDefaultQueueCallback");
    if (pfn) {
        pfn(Context);
    }
}
