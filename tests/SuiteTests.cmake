# Read by ctest before it runs anything (a test include file of tests/): registers one
# test per GoogleTest suite of a test program, named <program>.<suite>, from the list the
# program itself prints. The list is kept beside the program and read again whenever the
# program is newer. The caller sets:
#   ZELVO_SUITE_PROGRAM  the test program
#   ZELVO_SUITE_LIST     where the list is kept
#   ZELVO_SUITE_PROPERTIES  the properties of every suite's test, as set_tests_properties takes them
get_filename_component(_program_name "${ZELVO_SUITE_PROGRAM}" NAME)
if(NOT EXISTS "${ZELVO_SUITE_PROGRAM}")
  add_test("${_program_name}.NOT_BUILT" "${ZELVO_SUITE_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${ZELVO_SUITE_LIST}" OR "${ZELVO_SUITE_PROGRAM}" IS_NEWER_THAN "${ZELVO_SUITE_LIST}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND "${ZELVO_SUITE_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE _output ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 120)
  if(NOT _result EQUAL 0)
    # Shows as a failed test with the program's own words, rather than as no tests.
    add_test("${_program_name}.LIST_FAILED" "${ZELVO_SUITE_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  set(_suites "")
  string(REPLACE "\n" ";" _lines "${_output}")
  foreach(_line IN LISTS _lines)
    # A suite's line starts at the margin and ends its name with a dot; its tests are
    # indented below it. Typed and parameterised suites may add a comment.
    if(_line MATCHES "^([^ #]+)\\.( |$)")
      list(APPEND _suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${ZELVO_SUITE_LIST}" "set(_suites \"${_suites}\")\n")
endif()

include("${ZELVO_SUITE_LIST}")
foreach(_suite IN LISTS _suites)
  add_test("${_program_name}.${_suite}" "${ZELVO_SUITE_PROGRAM}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_program_name}.${_suite}" PROPERTIES ${ZELVO_SUITE_PROPERTIES})
endforeach()
