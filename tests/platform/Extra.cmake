# Tests of the platform layer that need a QGuiApplication (clipboard, windows), on the
# offscreen platform.
file(GLOB _platform_gui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gui/*_test.cpp)
if(_platform_gui_sources AND TARGET zelvo_platform)
  add_executable(platform_gui_tests ${_platform_gui_sources})
  target_link_libraries(platform_gui_tests PRIVATE zelvo_platform zelvo_test_support zelvo_test_main_gui
                        GTest::gtest)
  set_target_properties(platform_gui_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  zelvo_suite_tests(platform_gui_tests TIMEOUT 900 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()

# The zip tests craft encrypted members with libzip itself, which our writer never makes;
# only tests use libzip.
if(TARGET platform_tests)
  target_link_libraries(platform_tests PRIVATE PkgConfig::LIBZIP)
endif()

# The ALSA mixer runs over a made-up sound system.
if(TARGET platform_tests)
  target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support/FakeAlsa.cpp)
endif()
