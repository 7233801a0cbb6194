# Under the WOW64 lane's emulation (I686_EMULATED=1 of scripts/run-tests.sh) every 32-bit process
# start costs a minute or more: there each test's time limit is multiplied by TEST_TIMEOUT_SCALE
# (scripts/build.sh sets it from the environment; 1 everywhere else).
set(TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor on every test's time limit (emulated runs)")

# Scales the time limits of the tests of the calling directory; call it once all are added.
function(scale_test_timeouts)
  if(TEST_TIMEOUT_SCALE EQUAL 1)
    return()
  endif()
  get_directory_property(tests TESTS)
  foreach(t ${tests})
    get_test_property(${t} TIMEOUT timeout)
    if(timeout)
      math(EXPR timeout "${timeout} * ${TEST_TIMEOUT_SCALE}")
      set_tests_properties(${t} PROPERTIES TIMEOUT ${timeout})
    endif()
  endforeach()
endfunction()
