# Refuses system folders named by the tests and the test bed themselves: a literal "system32" or a
# GetSystemDirectory call in tests/ or testbed/ places a fixture where a 32-bit test process and a
# 64-bit one reach different folders (WOW64 redirects "system32" of a 32-bit process, and Wine 8 its
# "system32\DriverStore" too), so a fixture can miss the program in one build and not the other.
# Tests and the test bed's stand-ins take their folders from the test bed's one answer
# (testbed/SystemFolders.h), the one file that asks the system. A line that holds the name only as
# text the program parses (a service's image path, a kill-list entry) carries "text, no folder" in
# its trailing comment. Run: cmake -DSOURCE_DIR=<checkout> -P <this file>
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(the_answer testbed/SystemFolders.cpp)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
     ${SOURCE_DIR}/testbed/*.cpp ${SOURCE_DIR}/testbed/*.h)
list(REMOVE_ITEM sources ${the_answer})
list(SORT sources)
set(offences 0)
foreach(source IN LISTS sources)
  # One list element per line: the characters that CMake's lists read as separators, brackets or
  # escapes are taken out first; a backslash becomes a backtick.
  file(READ ${SOURCE_DIR}/${source} text)
  string(REGEX REPLACE "[][;`]" "_" text "${text}")
  string(REPLACE "\\" "`" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "//.*text, no folder")
      continue()
    endif()
    # The code of the line: a comment that follows it (a "//" outside quotes) is no path.
    string(REGEX REPLACE "`." "" code "${line}")
    string(REGEX REPLACE "^(([^\"/]|/[^/]|\"[^\"]*\")*)//.*$" "\\1" code "${code}")
    set(why "")
    if(code MATCHES "GetSystemDirectory")
      set(why "a GetSystemDirectory call")
    elseif(code MATCHES "\"[^\"]*[Ss][Yy][Ss][Tt][Ee][Mm]32")
      set(why "a literal \"system32\"")
    endif()
    if(why)
      message("${SOURCE_DIR}/${source}:${number}: ${why}; take the folder from testbed/SystemFolders.h")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} system folder(s) named in the tests and the test bed themselves")
endif()
