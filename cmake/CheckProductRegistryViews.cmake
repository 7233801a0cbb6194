# Refuses a registry access of the product that leaves its view to the process: on 64-bit Windows
# the 32-bit program's default view is the 32-bit one and the x86_64 build's the 64-bit one, so an
# access in view 0 reaches another key in each build, and a test copy that only takes itself for
# the 32-bit program reaches what that program never does. Every access names its view, taken from
# the views table (foundation/registry/RegistryViews.h, RegistryView.h), which alone leaves 0 to
# 32-bit Windows. Refused, in the layers' sources outside that table and the registry wrapper:
#   - a CRegistryKey (or CreateAdminOnlyKey) on a root whose view is 0 or a KEY_WOW64_* flag;
#   - RegOpenKeyEx, RegCreateKeyEx or RegDeleteKeyEx on a predefined root (HKEY_...) whose access
#     names no view from the table, or names a KEY_WOW64_* flag itself;
#   - the calls that cannot name a view at all on a predefined root: RegOpenKey, RegCreateKey,
#     RegDeleteKey, RegDeleteTree, RegGetValue, RegSetKeyValue, RegDeleteKeyValue, RegQueryValue,
#     RegSetValue (the key-path forms), SHDeleteKey, SHDeleteEmptyKey, SHDeleteValue, SHGetValue,
#     SHSetValue, SHCopyKey, SHRegGetValue, SHQueryValueEx.
# A call on a key the program opened itself (not a predefined root) lies in that key's view.
# A view "from the table" is a call of a function whose name ends in "View" or a variable whose
# name ends in "view"/"View" (a view handed down from such a call). The firmware library names the
# view it needs through its own system table: it may include nothing of ours.
# Run: cmake -DSOURCE_DIR=<top folder> -P <this file>
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ProductSourceScan.cmake)
# The table itself and the wrapper that passes the caller's view on.
product_sources(sources foundation/registry/RegistryView.cpp foundation/registry/RegistryViews.cpp
                foundation/registry/CRegistryKey.h foundation/registry/CRegistryKey.cpp
                foundation/registry/CRegistryKeyTrees.cpp)

set(view_word "([A-Za-z_0-9]*View[ \t\n]*\\(|[A-Za-z_0-9.>-]*[vV]iew([^A-Za-z_0-9(]|$))")
set(no_view_calls "(RegOpenKey|RegCreateKey|RegDeleteKey|RegDeleteTree|RegGetValue|RegSetKeyValue|RegDeleteKeyValue|RegQueryValue|RegSetValue|SHDeleteKey|SHDeleteEmptyKey|SHDeleteValue|SHGetValue|SHSetValue|SHCopyKey|SHRegGetValue|SHQueryValueEx)[AW]?[ \t\n]*\\([ \t\n]*HKEY_")
set(view_calls "(RegOpenKeyEx|RegCreateKeyEx|RegDeleteKeyEx)[AW]?[ \t\n]*\\([ \t\n]*HKEY_")
set(key_objects "(CRegistryKey[ \t\n]*[A-Za-z_0-9]*|CreateAdminOnlyKey)[ \t\n]*\\(")

set(offences 0)
foreach(source IN LISTS sources)
  read_statements(${source} text BLANK_TEXTS)
  set(line 1)
  foreach(statement IN LISTS text)
    set(why "")
    if(statement MATCHES "${no_view_calls}")
      set(hit "${CMAKE_MATCH_0}")
      set(why "${CMAKE_MATCH_1} on a predefined root cannot name a view")
    elseif(statement MATCHES "${view_calls}")
      set(hit "${CMAKE_MATCH_0}")
      set(call "${CMAKE_MATCH_1}")
      if(statement MATCHES "KEY_WOW64_")
        set(why "${call} names a KEY_WOW64_* flag itself")
      elseif(NOT statement MATCHES "${view_word}")
        set(why "${call} names no view from the table")
      endif()
    elseif(statement MATCHES "${key_objects}([^,()]*(\\([^()]*\\))?[^,()]*),([^,()]*(\\([^()]*\\))?[^,()]*)(,[ \t\n]*([^,()]*))?")
      set(hit "${CMAKE_MATCH_0}")
      set(object "${CMAKE_MATCH_1}")
      set(first "${CMAKE_MATCH_2}")
      set(second "${CMAKE_MATCH_4}")
      set(third "${CMAKE_MATCH_7}")
      # CRegistryKey(root, view) and CreateAdminOnlyKey(root, path, view) on HKEY_...; the
      # root-name form CRegistryKey(name, sub-key, view, create).
      set(view "")
      if(object MATCHES "^CreateAdminOnlyKey")
        set(view "${third}")
      elseif(first MATCHES "^[ \t\n]*HKEY_")
        set(view "${second}")
      elseif(NOT third STREQUAL "")
        set(view "${third}")
      endif()
      if(NOT view STREQUAL "" OR object MATCHES "^CreateAdminOnlyKey")
        if(view MATCHES "KEY_WOW64_")
          set(why "${object} names a KEY_WOW64_* flag itself")
        elseif(NOT view MATCHES "${view_word}")
          string(STRIP "${view}" shown)
          set(why "${object} in view \"${shown}\", not one from the table")
        endif()
      endif()
    endif()
    if(why)
      report_offence(${source} "${statement}" "${hit}" ${line} "${why}"
                     "take the view from foundation/registry/RegistryViews.h")
    endif()
    next_statement_line("${statement}" line)
  endforeach()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} registry access(es) of the product without a view from the views table")
endif()
