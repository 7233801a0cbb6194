# Precompiled headers: the Windows headers, the standard headers most files use and our framework
# are parsed once per build instead of once per source file; the tests' also hold GoogleTest.
# Two precompiled headers serve every C++ target of the project, the product's and the tests'.
# Targets whose options differ from theirs get a warning (-Winvalid-pch) and read the headers
# themselves, as they would without them.

# The socket headers must come before <windows.h>.
set(PRODUCT_PCH_HEADERS
    <winsock2.h> <windows.h> <string> <vector> <cstring> <memory> <algorithm>)
file(GLOB framework_headers ${CMAKE_SOURCE_DIR}/framework/*.h)
list(APPEND PRODUCT_PCH_HEADERS ${framework_headers})
set(TEST_PCH_HEADERS ${PRODUCT_PCH_HEADERS} <gtest/gtest.h>)
# Test code (the tests, the test bed and its programs, GoogleTest) is compiled without optimisation
# and with line tables only: it is compiled far more often than it runs, a failure's stack still
# names its lines, and the product's code keeps its own options wherever it is linked.
set(TEST_CODE_OPTIONS -O0 -g1)

# The headers for C++ sources only, in the generator-expression form that angle brackets need.
function(cxx_only out)
  set(list "")
  foreach(header ${ARGN})
    string(REPLACE ">" "$<ANGLE-R>" header "${header}")
    list(APPEND list "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  set(${out} ${list} PARENT_SCOPE)
endfunction()
cxx_only(PRODUCT_PCH_HEADERS ${PRODUCT_PCH_HEADERS})
cxx_only(TEST_PCH_HEADERS ${TEST_PCH_HEADERS})

# Every target defined in DIR and below it.
function(collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# use_precompiled_headers(): gives each C++ library and program of the project one of the two
# precompiled headers: the tests' where it links the test bed or GoogleTest, else the product's.
# Each is made by a target of its own that compiles nothing else and has no definitions of its
# own (a macro defined when a header is precompiled must be defined wherever it is used).
# Third-party targets get no precompiled header; GoogleTest is compiled with the test code's options.
function(use_precompiled_headers)
  collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(stub ${CMAKE_BINARY_DIR}/precompiled_headers.cpp)
  file(WRITE ${stub} "// Compiled only to make the precompiled headers.\n")
  add_library(product_pch OBJECT ${stub})
  target_precompile_headers(product_pch PRIVATE ${PRODUCT_PCH_HEADERS})
  if(TARGET gtest)
    target_compile_options(gtest PRIVATE ${TEST_CODE_OPTIONS})
    add_library(test_pch OBJECT ${stub})
    target_link_libraries(test_pch PRIVATE gtest)
    target_compile_options(test_pch PRIVATE ${TEST_CODE_OPTIONS})
    target_precompile_headers(test_pch PRIVATE ${TEST_PCH_HEADERS})
  endif()
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(source_dir ${t} SOURCE_DIR)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    string(FIND "${source_dir}" "${CMAKE_SOURCE_DIR}" at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    if(TARGET test_pch AND links AND ("testbed" IN_LIST links OR "gtest" IN_LIST links))
      target_precompile_headers(${t} REUSE_FROM test_pch)
      target_compile_options(${t} PRIVATE ${TEST_CODE_OPTIONS})
    else()
      target_precompile_headers(${t} REUSE_FROM product_pch)
    endif()
  endforeach()
endfunction()
