# Window tests keep their screenshots in the build folder, never in the repository.
if(TARGET ui_tests)
  target_compile_definitions(ui_tests PRIVATE ZELVO_TEST_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
  add_dependencies(ui_tests zelvo_assets)
endif()
