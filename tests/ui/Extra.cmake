# Window tests keep their screenshots in the build folder, never in the repository, and
# start the real client program.
if(TARGET ui_tests)
  zelvo_test_path(_artefacts ${CMAKE_BINARY_DIR}/test-artefacts)
  zelvo_test_program(_client Zelvo)
  target_compile_definitions(ui_tests PRIVATE ZELVO_TEST_ARTEFACTS="${_artefacts}"
                                              ZELVO_CLIENT_PROGRAM="${_client}")
  add_dependencies(ui_tests zelvo_assets Zelvo)
  # The fake handset plug-ins of the voice tests, in their program-folder stand-ins.
  zelvo_test_path(_handsets ${CMAKE_CURRENT_BINARY_DIR}/test_handsets)
  target_compile_definitions(ui_tests PRIVATE ZELVO_TEST_HANDSET_DIR="${_handsets}")
  add_dependencies(ui_tests test_handset_ylu test_handset_k10xx test_handset_usbphone)
endif()

# The application object needs a main of its own: it is the process's application.
add_executable(zelvo_app_tests ${CMAKE_CURRENT_LIST_DIR}/app/ZelvoApplication_test.cpp)
target_link_libraries(zelvo_app_tests PRIVATE zelvo_ui zelvo_test_support GTest::gtest)
set_target_properties(zelvo_app_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
zelvo_suite_tests(zelvo_app_tests TIMEOUT 900 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The call tests speak to a scripted media server and load the iLBC plug-in from the
# program folder.
if(TARGET ui_tests)
  target_sources(ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support/ScriptedMediaServer.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/../support/FakeAlsa.cpp)
  add_dependencies(ui_tests ilbccodec_pwplugin)
endif()
