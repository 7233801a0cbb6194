# Cross-compiling for 64-bit Windows with Debian's mingw-w64, posix thread model; the tests run this
# build where the kernel runs no 32-bit code.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
