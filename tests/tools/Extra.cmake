# Tests of the build tools' own pieces: the zip writer of the branding packer, whose
# archives libzip reads back.
if(TARGET zelvo_zipwriter AND (NOT ZELVO_TEST_FOLDERS OR "tools" IN_LIST ZELVO_TEST_FOLDERS))
  file(GLOB _tools_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
  add_executable(tools_tests ${_tools_test_sources})
  target_link_libraries(tools_tests PRIVATE zelvo_zipwriter zelvo_test_support zelvo_test_main_core PkgConfig::LIBZIP
                        GTest::gtest)
  zelvo_build_speedups(tools_tests GTEST)
  set_target_properties(tools_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  zelvo_suite_tests(tools_tests TIMEOUT 900)
endif()
