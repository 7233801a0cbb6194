# Under emulation (I686_EMULATED=1 of scripts/run-tests.sh, the emulated guest) every 32-bit process
# start costs a minute or more: there each test's time limit is multiplied by TEST_TIMEOUT_SCALE
# (scripts/build.sh sets it from the environment; 1 everywhere else), and so is each wait inside a
# test: the test programs get the factor in their environment (testbed/WaitScale.h), the build's
# own, so that the waits and the limits always grow together.
set(TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor on every test's time limit (emulated runs)")

# Scales the time limits of the tests of the calling directory; call it once all are added.
function(scale_test_timeouts)
  get_directory_property(tests TESTS)
  foreach(t ${tests})
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "TEST_TIMEOUT_SCALE=${TEST_TIMEOUT_SCALE}")
    get_test_property(${t} TIMEOUT timeout)
    if(timeout AND NOT TEST_TIMEOUT_SCALE EQUAL 1)
      math(EXPR timeout "${timeout} * ${TEST_TIMEOUT_SCALE}")
      set_tests_properties(${t} PROPERTIES TIMEOUT ${timeout})
    endif()
  endforeach()
endfunction()
