# add_program_manifest(TARGET LEVEL): TARGET carries the application manifest (resource 1 of type
# RT_MANIFEST) with the execution level LEVEL and the Windows versions the programs are written for.
#   requireAdministrator: the program itself; it installs drivers and services, so Windows asks for
#     elevation at the start (the run's own rights check still refuses a run without them).
#   asInvoker: the helper programs (started by the service manager as the system, or in the user's
#     session) and the test programs, which carry the same compatibility section so that the
#     version tests see what the program sees.
# TARGET is also marked terminal-server aware in its header: on a session host Windows otherwise
# answers GetWindowsDirectory with a folder of the user's own, which an elevated run must never take
# for the Windows folder (its temporary folder, the copies it starts).
function(add_program_manifest target level)
  target_link_options(${target} PRIVATE -Wl,--tsaware)
  set(EXECUTION_LEVEL ${level})
  set(dir ${CMAKE_BINARY_DIR}/manifests)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/Program.manifest.in ${dir}/${level}.manifest @ONLY)
  set(MANIFEST_FILE ${dir}/${level}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/ProgramManifest.rc.in ${dir}/${level}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${level}.rc)
  set_source_files_properties(${dir}/${level}.rc TARGET_DIRECTORY ${target} PROPERTIES
                              OBJECT_DEPENDS ${dir}/${level}.manifest)
endfunction()
