# Refuses a file or folder change of the product that does not go through the held walk
# (foundation/files/HeldFileWrites.h, HeldPath.h): an elevated run that creates, writes, renames,
# copies or deletes by name alone can be led by a link that a user planted on the way to change
# another file. Refused, in the layers' sources outside the primitive:
#   - CreateFile with any right or disposition that writes (GENERIC_WRITE, GENERIC_ALL,
#     FILE_WRITE_DATA, FILE_APPEND_DATA, DELETE, WRITE_DAC, WRITE_OWNER, CREATE_ALWAYS, CREATE_NEW,
#     OPEN_ALWAYS, TRUNCATE_EXISTING, FILE_FLAG_DELETE_ON_CLOSE);
#   - DeleteFile, MoveFile(Ex/WithProgress), CopyFile(Ex), ReplaceFile, SetFileAttributes,
#     WritePrivateProfileString/Section/Struct, CreateDirectory(Ex), RemoveDirectory,
#     SHCreateDirectory(Ex), SHFileOperation, GetTempFileName (it creates the file), CreateHardLink,
#     CreateSymbolicLink;
#   - fopen, _wfopen, _fsopen (any mode: the mode text is not looked at);
#   - a CFile opened or built with modeWrite, modeReadWrite or modeCreate.
# The rule an exemption must meet: a file or folder the elevated run creates, reads back, runs or
# deletes by name lies in a folder the run made itself, fresh, with a random name and the
# administrators-only list (foundation/files/RunWorkFolder.h, AdminOnlyFolder.h), or in a tree only
# administrators change (the Windows folder, the system folders, Program Files); everything else is
# reached through the held walk. Any user can create a name in the Windows temporary folder, in the
# folder the program was started from, in Public and in ProgramData's shared folders, and make it a
# link: a by-name create, write or delete directly in such a folder is never an exemption, whatever
# the disposition (CREATE_NEW follows a link at the last name too) or the checks before it.
# Each exemption names one file, one call and why that call there needs no walk; an exemption that
# no longer matches anything is refused too, so the list stays what the code does.
# Run: cmake -DSOURCE_DIR=<top folder> -P <this file>
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ProductSourceScan.cmake)
# The primitive itself, and the walk it stands on.
set(primitive foundation/files/HeldFileWrites.cpp foundation/files/HeldPath.cpp foundation/files/HeldPathEntries.cpp
  foundation/files/HeldPathCopy.cpp foundation/files/HandleRelativeFiles.cpp)
# file|call|reason
set(exemptions
  "framework/CFile.cpp|CFile|the CFile class itself: its write modes are refused at its callers"
  "foundation/files/HeldTreeRemoval.cpp|RemoveDirectory|removes a link met inside a held folder as itself, never what it leads to"
  "foundation/files/HeldTreeRemoval.cpp|DeleteFile|removes a link met inside a held folder as itself, never what it leads to"
  "foundation/files/AdminOnlyFolder.cpp|CreateDirectory|makes the run's own fresh administrators-only folder: it fails on any name that is there, a link too"
  "foundation/files/AdminOnlyFolder.cpp|MoveFileEx|moves a folder others made aside by its name: a rename moves a link itself, never its target"
  "foundation/files/DeleteOnReboot.cpp|MoveFileEx|restart-time deletion the system performs by name, only inside an administrators-only tree"
  "uninstall/removal/InstalledFiles.cpp|MoveFileEx|restart-time deletion the system performs by name, only inside an administrators-only tree"
  "install/workarounds/Win10RS4InstallWA.cpp|DeleteFile|the system folder, which only administrators change, and a file that cannot be deleted must keep its road to be moved aside"
  "install/workarounds/Win10RS4InstallWA.cpp|MoveFileEx|the system folder, which only administrators change: the old co-installer is moved aside there"
  "setupfile/deviceini/DeviceGeneratedFiles.cpp|CopyFile|the native system folder, which only administrators change, reached with the redirection off"
  "setupfile/files/MicPerch.cpp|CopyFile|the native system folder, which only administrators change"
  "foundation/system/SystemFolders.cpp|CreateDirectory|the Windows temporary folder below the Windows folder, which only administrators change"
  "app/archive/SelfExtractorRead.cpp|SHCreateDirectoryEx|the run's own extraction folder below the Windows folder, made fresh for the run"
  "app/archive/SelfExtractorRead.cpp|CFile|the run's own extraction folder below the Windows folder, made fresh for the run"
  "app/archive/SelfExtractorRead.cpp|DeleteFile|the run's own extraction folder below the Windows folder, made fresh for the run"
  "app/restart/SelfDeleteCopyFile.cpp|CopyFile|the run's own fresh administrators-only folder"
  "app/restart/SelfDeleteCopyFile.cpp|RemoveDirectory|the run's own fresh administrators-only folder"
  "app/restart/SelfDeleteCopyFile.cpp|SetFileAttributes|the run's own fresh administrators-only folder"
  "app/restart/SelfDeleteCopyFile.cpp|DeleteFile|the run's own fresh administrators-only folder"
  "app/run/AdminOnlyCopyRun.cpp|CreateFile|the run's own fresh administrators-only folder"
  "app/run/AdminOnlyCopyRun.cpp|DeleteFile|the run's own fresh administrators-only folder"
  "app/run/ContinuationCopy.cpp|CreateFile|a stream of the copy's own file in the run's own fresh administrators-only folder"
  "app/run/EndedRunCopies.cpp|CreateFile|a stream of the run's own fresh administrators-only folder, and such a stream of a folder in the Windows temporary folder opened for deletion to learn whether a launcher holds it: nothing is deleted through it"
  "app/run/EndedRunCopies.cpp|DeleteFile|a stream of the run's own fresh administrators-only folder, or of an ended run's one whose administrators-only tree was checked"
  "foundation/files/TrackedTempFolders.cpp|CopyFile|the run's own fresh administrators-only folder"
  "foundation/files/TrackedTempFolders.cpp|RemoveDirectory|the run's own fresh administrators-only folder"
  "foundation/files/TrackedTempFolders.cpp|SetFileAttributes|the run's own fresh administrators-only folder"
  "foundation/helpersvc/CYORServiceIF.cpp|DeleteFile|the run's own fresh administrators-only folder"
  "foundation/helpersvc/CYORServiceIF.cpp|RemoveDirectory|the run's own fresh administrators-only folder"
  "setupfile/apps/RunOnceStart.cpp|DeleteFile|the run's own fresh administrators-only folder"
  "setupfile/apps/RunOnceStart.cpp|RemoveDirectory|the run's own fresh administrators-only folder"
  "setupfile/apps/RunOnceStart.cpp|CopyFile|the run's own fresh administrators-only folder"
  "install/run/DeviceFilesOps.cpp|CopyFile|the run's own fresh administrators-only folder"
  "setupfile/custom/INICustomFile.cpp|fopen|reads the INI whole, and writes its work copy in the run's own fresh administrators-only folder"
  "setupfile/cabinets/CabFileSections.cpp|_wfopen|appends to the uninstall record the run itself wrote below Program Files"
  "setupfile/shortcuts/ShortCut.cpp|SHCreateDirectoryEx|the shell folders of the administrator and of all users, which the shell names"
  "setupfile/shortcuts/ShortCut.cpp|RemoveDirectory|the shell folders of the administrator and of all users, which the shell names"
  "helpers/HelperRequests.cpp|RemoveDirectory|the helper service's own removal of its folder: a link is removed as itself, never entered"
  "helpers/HelperRequests.cpp|SetFileAttributes|the helper service's own removal of its folder, which links no walk of the program"
  "helpers/HelperRequests.cpp|DeleteFile|the helper service's own removal of its folder, which links no walk of the program"
  "foundation/helpersvc/HelperServiceClient.cpp|CreateFile|the helper service's named pipe, no file"
  "setupfile/modem/KINIModem.cpp|CreateFile|a modem's port, no file"
  "foundation/files/PathHelpers.cpp|DeleteFile|the \"downloaded\" mark is a stream of the file itself, never a link's target"
)

product_sources(sources ${primitive})
# The firmware library is a world of its own that writes no file of the machine's.
list(FILTER sources EXCLUDE REGEX "^firmware/")

set(named_calls "(^|[^A-Za-z_0-9>.:]|[^A-Za-z_0-9]::)(DeleteFile|MoveFileEx|MoveFileWithProgress|MoveFile|CopyFileEx|CopyFile|ReplaceFile|SetFileAttributes|WritePrivateProfileString|WritePrivateProfileSection|WritePrivateProfileStruct|CreateDirectoryEx|CreateDirectory|RemoveDirectory|SHCreateDirectoryEx|SHCreateDirectory|SHFileOperation|GetTempFileName|CreateHardLink|CreateSymbolicLink|_wfopen|_fsopen|fopen)[AW]?[ \t\n]*\\(")
set(create_call "(^|[^A-Za-z_0-9>.:]|[^A-Za-z_0-9]::)CreateFile[AW]?[ \t\n]*\\(")
set(write_words "(GENERIC_WRITE|GENERIC_ALL|FILE_WRITE_DATA|FILE_APPEND_DATA|[^_A-Za-z]DELETE[^_A-Za-z]|WRITE_DAC|WRITE_OWNER|CREATE_ALWAYS|CREATE_NEW|OPEN_ALWAYS|TRUNCATE_EXISTING|FILE_FLAG_DELETE_ON_CLOSE)")
set(cfile_write "CFile::(modeWrite|modeReadWrite|modeCreate)")

set(offences 0)
set(used "")
foreach(source IN LISTS sources)
  read_statements(${source} text BLANK_TEXTS)
  set(line 1)
  foreach(statement IN LISTS text)
    set(call "")
    if(statement MATCHES "${named_calls}")
      set(call "${CMAKE_MATCH_2}")
      set(hit "${CMAKE_MATCH_0}")
    elseif(statement MATCHES "${create_call}" AND statement MATCHES "${write_words}")
      set(call "CreateFile")
      string(REGEX MATCH "${create_call}" hit "${statement}")
    elseif(statement MATCHES "${cfile_write}")
      set(call "CFile")
      set(hit "${CMAKE_MATCH_0}")
    endif()
    if(NOT call STREQUAL "")
      set(exempt FALSE)
      foreach(entry IN LISTS exemptions)
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 exemptFile)
        list(GET fields 1 exemptCall)
        if(source STREQUAL exemptFile AND call STREQUAL exemptCall)
          set(exempt TRUE)
          list(APPEND used "${exemptFile}|${exemptCall}")
        endif()
      endforeach()
      if(NOT exempt)
        report_offence(${source} "${statement}" "${hit}" ${line} "${call} changes a file by name"
                       "go through foundation/files/HeldFileWrites.h")
      endif()
    endif()
    next_statement_line("${statement}" line)
  endforeach()
endforeach()
foreach(entry IN LISTS exemptions)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 exemptFile)
  list(GET fields 1 exemptCall)
  list(FIND used "${exemptFile}|${exemptCall}" found)
  if(found LESS 0)
    message("${SOURCE_DIR}/${exemptFile}: the exemption for ${exemptCall} matches no call there; take it out")
    math(EXPR offences "${offences} + 1")
  endif()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} file change(s) of the product outside the held walk")
endif()
