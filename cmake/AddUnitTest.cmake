# add_unit_test(NAME <name> SOURCES <files...> LIBS <targets...>)
# One Qt Test executable per module, registered with CTest and run headless. The user's
# configuration folder points into the build tree, so no test reaches the real home folder; a
# test that uses it makes a temporary one of its own.
function(add_unit_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} testsupport Qt6::Test)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KESTROW_BIN_DIR=${KESTROW_BIN_DIR};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/no-user-config"
    TIMEOUT 300)
endfunction()
