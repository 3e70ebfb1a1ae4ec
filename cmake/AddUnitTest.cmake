# add_unit_test(NAME <name> SOURCES <files...> LIBS <targets...> [KEYRING])
# One Qt Test executable per module, registered with CTest and run headless. The user's
# configuration folder points into the build tree, so no test reaches the real home folder; a
# test that uses it makes a temporary one of its own. A test the system cannot run (see
# tests/CMakeLists.txt) is neither built nor registered. A KEYRING test runs twice: with a keyring
# of its own, in a private D-Bus session with GNOME Keyring unlocked (tests/support/with-keyring;
# KESTROW_KEYRING=private), and as <name>_no_keyring where none answers (KESTROW_KEYRING=none).
# It never reaches the user's own keyring. On Windows it runs once, with the Credential Manager of
# the test's Wine prefix: there is no Windows without one.

# The variable that names the user's configuration folder, below which the programs keep their
# per-user files. Wine sets %APPDATA% itself, to the folder in its prefix.
if(WIN32)
  set(KESTROW_USER_CONFIG_VARIABLE APPDATA)
else()
  set(KESTROW_USER_CONFIG_VARIABLE XDG_CONFIG_HOME)
endif()

function(add_unit_test)
  cmake_parse_arguments(ARG "KEYRING" "NAME" "SOURCES;LIBS" ${ARGN})
  if(COMMAND test_left_out)
    test_left_out(${ARG_NAME} left_out)
    if(left_out)
      return()
    endif()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KESTROW_UNIT_TESTS ${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} testsupport Qt6::Test)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(environment "QT_QPA_PLATFORM=offscreen;KESTROW_BIN_DIR=${KESTROW_BIN_DIR};${KESTROW_USER_CONFIG_VARIABLE}=${CMAKE_BINARY_DIR}/tests/no-user-config")
  if(ARG_KEYRING AND NOT WIN32)
    add_test(NAME ${ARG_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-keyring $<TARGET_FILE:${ARG_NAME}>)
  elseif(ARG_KEYRING)
    # Wine's Credential Manager keeps what it is given in the test's own Wine prefix.
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    list(APPEND environment "KESTROW_KEYRING=private")
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
  if(ARG_KEYRING AND NOT WIN32)
    # No session bus at all: the keyring cannot be asked.
    add_test(NAME ${ARG_NAME}_no_keyring COMMAND ${ARG_NAME})
    set_tests_properties(${ARG_NAME}_no_keyring PROPERTIES
      ENVIRONMENT "${environment};KESTROW_KEYRING=none;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kestrow-test-bus"
      TIMEOUT 300)
  endif()
  if(ARG_NAME IN_LIST KESTROW_TESTS_MEETING_MOUNTS)
    set_property(TEST ${ARG_NAME} APPEND PROPERTY RESOURCE_LOCK file_system_mounts)
  endif()
endfunction()
