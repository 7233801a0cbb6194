# What both mingw-w64 toolchain files share; they set CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(TOOLCHAIN_PREFIX ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
# Compiles go through ccache where the machine has it (the set-up script installs it); object files
# are shared between build trees and checkouts, with paths taken relative to the build folder.
# With precompiled headers ccache takes a compile only when it may overlook the header's time
# stamps and the macros it defines (its "sloppiness"): without it every such compile is a miss.
# It learns a compile's headers from the dependency file the compile writes anyway ("depend"
# mode): otherwise each miss would also run the preprocessor, which cannot use the precompiled
# header and reads the Windows headers whole, half again the compile's own time on an empty cache.
# It keeps the digests of the files it has read by their inode ("inode cache"): else it reads the
# precompiled header (over 140 MB) again for every compile, a fifth of a compile's time.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(ccache_launcher ${CMAKE_COMMAND} -E env CCACHE_DEPEND=1 CCACHE_INODECACHE=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ccache_launcher})
endif()
