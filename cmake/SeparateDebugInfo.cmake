# keep_debug_info_beside(TARGET): TARGET's program is stripped right after its link, in every build
# type, and its debug information is kept beside it as "<program>.debug", tied to it by a GNU debug
# link (the file's name and checksum in the program). What ships and what the tests run is the small
# program; gdb and addr2line read a crash address of it from the file beside it.
function(keep_debug_info_beside target)
  set(program $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${program} ${program}.debug
    COMMAND ${CMAKE_STRIP} --strip-all ${program}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${program}.debug ${program}
    VERBATIM)
endfunction()
