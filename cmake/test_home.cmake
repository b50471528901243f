# The home every test runs in: <QORA_TEST_HOME>/home (HOME), config, data, cache and state (the
# XDG folders), run (XDG_RUNTIME_DIR, the user's alone as a desktop session's is) and tmp (TMPDIR).
#
# Read by CTest before it starts any test (a test include file of the tests' folder): the folder
# is made anew, and CTest's own environment, which every test process inherits, points there.
# Run by the clean-up test with -DQORA_TEST_HOME_REMOVE=ON -P: the folder goes.
if(NOT QORA_TEST_HOME)
  message(FATAL_ERROR "test_home.cmake: QORA_TEST_HOME is not set")
endif()

file(REMOVE_RECURSE "${QORA_TEST_HOME}")
if(QORA_TEST_HOME_REMOVE)
  return()
endif()

foreach(folder home config data cache state run tmp)
  file(MAKE_DIRECTORY "${QORA_TEST_HOME}/${folder}")
endforeach()
file(CHMOD "${QORA_TEST_HOME}/run" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(ENV{HOME} "${QORA_TEST_HOME}/home")
set(ENV{XDG_CONFIG_HOME} "${QORA_TEST_HOME}/config")
set(ENV{XDG_DATA_HOME} "${QORA_TEST_HOME}/data")
set(ENV{XDG_CACHE_HOME} "${QORA_TEST_HOME}/cache")
set(ENV{XDG_STATE_HOME} "${QORA_TEST_HOME}/state")
set(ENV{XDG_RUNTIME_DIR} "${QORA_TEST_HOME}/run")
set(ENV{TMPDIR} "${QORA_TEST_HOME}/tmp")
