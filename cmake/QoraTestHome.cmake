# No test writes into the home or the temporary folder of the user who runs it: every test
# process gets HOME, the XDG folders and TMPDIR inside <build>/test-home, made anew when CTest
# reads the tests and removed once they have run (see test_home.cmake). It comes from CTest
# itself, so whatever registered a test, and whichever tests run (`ctest -R <test>`, or CTest
# started in a folder of the build tree), each runs in it as in the whole suite.
#
# The tests name the fixture QORA_TEST_HOME_FIXTURE (qora_test does, and so do the tests added
# with add_test here): CTest removes the folder after the last of them has ended, whichever of
# them it runs.
set(QORA_TEST_HOME "${PROJECT_BINARY_DIR}/test-home")
set(QORA_TEST_HOME_FIXTURE qora_test_home)

# Called at the end of the top folder, once every test is added.
function(qora_test_home)
  set(script "${PROJECT_SOURCE_DIR}/cmake/test_home.cmake")
  set(include_file "${PROJECT_BINARY_DIR}/test_home_include.cmake")
  file(WRITE "${include_file}"
    "set(QORA_TEST_HOME [==[${QORA_TEST_HOME}]==])\n"
    "include([==[${script}]==])\n")
  # Every folder of the build tree that CTest may be started in.
  set(folders "${PROJECT_SOURCE_DIR}")
  while(folders)
    list(POP_FRONT folders folder)
    set_property(DIRECTORY "${folder}" APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()

  add_test(NAME test_home_removed
    COMMAND "${CMAKE_COMMAND}" "-DQORA_TEST_HOME=${QORA_TEST_HOME}" -DQORA_TEST_HOME_REMOVE=ON
      -P "${script}")
  set_tests_properties(test_home_removed PROPERTIES FIXTURES_CLEANUP ${QORA_TEST_HOME_FIXTURE})
endfunction()
