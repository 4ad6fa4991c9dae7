# The codec plug-in's tests: one binary from the tests below tests/plugins/ (fuzz/ aside).
# They load the built plug-in with dlopen, as the client does, and compare its output with
# the reference vectors copied under ilbc/vectors/.
file(GLOB_RECURSE _plugin_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER _plugin_test_sources EXCLUDE REGEX "/fuzz/")
if(_plugin_test_sources)
  add_executable(plugins_tests ${_plugin_test_sources})
  target_include_directories(plugins_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(plugins_tests PRIVATE ilbc_codec GTest::gtest zelvo_test_main_plain ${CMAKE_DL_LIBS})
  set_target_properties(plugins_tests PROPERTIES AUTOMOC OFF)
  add_dependencies(plugins_tests ilbccodec_pwplugin)
  zelvo_test_path(_plugins ${ZELVO_PROGRAM_DIR})
  zelvo_test_path(_vectors ${CMAKE_CURRENT_LIST_DIR}/ilbc/vectors)
  target_compile_definitions(plugins_tests PRIVATE ZELVO_PLUGIN_DIR="${_plugins}"
                             ZELVO_ILBC_VECTORS="${_vectors}")
  set_target_properties(plugins_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  zelvo_suite_tests(plugins_tests TIMEOUT 900)
endif()
