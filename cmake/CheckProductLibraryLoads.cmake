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
set(layers framework foundation device setupfile install uninstall app helpers program firmware)
set(exempt foundation/core/SystemExports.cpp foundation/files/AdminOnlyLibrary.cpp
           firmware/hid/HidPortLibraries.cpp)
set(sources "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.c
       ${SOURCE_DIR}/${layer}/*.h)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
list(REMOVE_ITEM sources ${exempt})

set(loaders "((LoadLibraryEx|LoadLibrary|LoadPackagedLibrary|LoadModule|LdrLoadDll)[AW]?)")
set(load_call "(^|[^A-Za-z_0-9])${loaders}[ \t\n]*\\(")
set(load_name "\"${loaders}\"")

set(offences 0)
foreach(source IN LISTS sources)
  # One list element per statement: the characters that CMake's lists read as brackets or escapes
  # are taken out first (a backslash becomes a backtick); comments are no code, and texts are
  # looked at for a loader's name before they are blanked.
  file(READ ${SOURCE_DIR}/${source} text)
  string(REGEX REPLACE "[][]" "_" text "${text}")
  string(REPLACE "\\" "`" text "${text}")
  string(REGEX REPLACE "`[^\n]" "__" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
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
      string(FIND "${statement}" "${hit}" offset)
      string(SUBSTRING "${statement}" 0 ${offset} lead)
      string(REGEX REPLACE "[^\n]" "" breaks "${lead}")
      string(LENGTH "${breaks}" nBreaks)
      math(EXPR at "${line} + ${nBreaks}")
      message("${SOURCE_DIR}/${source}:${at}: ${why}; load through LoadSystemLibrary "
              "(foundation/core/SystemExports.h) or LoadAdminOnlyLibrary (foundation/files/AdminOnlyLibrary.h)")
      math(EXPR offences "${offences} + 1")
    endif()
    string(REGEX REPLACE "[^\n]" "" breaks "${statement}")
    string(LENGTH "${breaks}" nBreaks)
    math(EXPR line "${line} + ${nBreaks}")
  endforeach()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} library load(s) of the product outside its two loaders")
endif()
