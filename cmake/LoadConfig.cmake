# add_load_config(TARGET): TARGET, a shipped program, carries the load-configuration record of
# program/LoadConfig.cpp (the system folder alone for the libraries it imports), kept through the
# link's removal of unused sections, and its image's load-configuration directory points at it.
# Call it after keep_debug_info_beside(TARGET): the record's address is read from the debug file.
add_library(load_config OBJECT ${CMAKE_SOURCE_DIR}/program/LoadConfig.cpp)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(LOAD_CONFIG_SYMBOL _load_config_used)
else()
  set(LOAD_CONFIG_SYMBOL __load_config_used)
endif()
set(LOAD_CONFIG_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/set-load-config-directory.sh)
function(add_load_config target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:load_config>)
  target_link_options(${target} PRIVATE -Wl,--undefined=${LOAD_CONFIG_SYMBOL})
  set(program $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh ${LOAD_CONFIG_SCRIPT} ${program} ${program}.debug ${CMAKE_NM}
    VERBATIM)
endfunction()
