# Refuses a library load of the product outside its two loaders. A library's code runs with the
# rights of the program that loads it, and the program often runs elevated from a download folder:
# Windows' own libraries come from the system folder alone (LoadSystemLibrary and
# LoadSystemLibraryAsData, foundation/core/SystemExports.cpp), every other library from an
# administrators-only tree, reached without a link (LoadAdminOnlyLibrary,
# foundation/files/AdminOnlyLibrary.cpp). Refused, in the layers' sources outside those two files:
#   - a call of LoadLibrary, LoadLibraryEx, LoadPackagedLibrary, LoadModule or LdrLoadDll (a data-file
#     load too: the file it maps is read by the loader as an image);
#   - a text naming one of them, as a run-time lookup of the loader would ("LoadLibraryA").
# The firmware library loads the system folder's HID libraries with a loader of its own: it may
# include nothing of ours.
# Run: cmake -DSOURCE_DIR=<top folder> -P <this file>
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ProductSourceScan.cmake)
product_sources(sources foundation/core/SystemExports.cpp foundation/files/AdminOnlyLibrary.cpp
                firmware/hid/HidPortLibraries.cpp)

set(loaders "((LoadLibraryEx|LoadLibrary|LoadPackagedLibrary|LoadModule|LdrLoadDll)[AW]?)")
set(load_call "(^|[^A-Za-z_0-9])${loaders}[ \t\n]*\\(")
set(load_name "\"${loaders}\"")

set(offences 0)
foreach(source IN LISTS sources)
  # Texts are looked at for a loader's name before they are blanked.
  read_statements(${source} text)
  set(line 1)
  foreach(statement IN LISTS text)
    set(why "")
    if(statement MATCHES "${load_name}")
      set(hit "${CMAKE_MATCH_0}")
      set(why "the text ${CMAKE_MATCH_0} names a library loader")
    else()
      string(REGEX REPLACE "\"[^\"\n]*\"" "\"\"" code "${statement}")
      if(code MATCHES "${load_call}")
        set(hit "${CMAKE_MATCH_2}")
        set(why "${CMAKE_MATCH_2} loads a library")
      endif()
    endif()
    if(why)
      report_offence(${source} "${statement}" "${hit}" ${line} "${why}" "load through LoadSystemLibrary \
(foundation/core/SystemExports.h) or LoadAdminOnlyLibrary (foundation/files/AdminOnlyLibrary.h)")
    endif()
    next_statement_line("${statement}" line)
  endforeach()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} library load(s) of the product outside its two loaders")
endif()
