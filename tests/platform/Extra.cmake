# The zip tests craft encrypted members with libzip itself, which our writer never makes.
if(TARGET platform_tests)
  target_link_libraries(platform_tests PRIVATE PkgConfig::LIBZIP)
endif()
