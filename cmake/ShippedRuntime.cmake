# link_shipped_runtime(TARGET): TARGET, a shipped program (or a test copy of one), links
# program/ShippedRuntime.cpp as an object of its own, so that it comes before the static C++
# runtime on the link line: the report of an uncaught exception names the type undemangled, and the
# runtime's demangler stays out of the program. The test programs keep the runtime's own.
# No exception passes through the file: without unwind tables, a program that never reaches it
# (one that throws nothing, such as the scheduled task's program) leaves it out whole.
add_library(shipped_runtime OBJECT ${CMAKE_SOURCE_DIR}/program/ShippedRuntime.cpp)
target_compile_options(shipped_runtime PRIVATE -fno-exceptions -fno-asynchronous-unwind-tables)
function(link_shipped_runtime target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:shipped_runtime>)
endfunction()
