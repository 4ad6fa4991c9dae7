# The voice tests compare against SpanDSP's G.711 and libspeexdsp's resampler.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPANDSP REQUIRED IMPORTED_TARGET spandsp)
if(TARGET voice_tests)
  target_link_libraries(voice_tests PRIVATE PkgConfig::SPANDSP)
endif()
