# The voice tests compare against SpanDSP's G.711 and libspeexdsp's resampler.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SPANDSP REQUIRED IMPORTED_TARGET spandsp)
if(TARGET voice_tests)
  target_link_libraries(voice_tests PRIVATE PkgConfig::SPANDSP)
endif()

# Tiny plug-ins for the loader tests, in a folder of their own.
foreach(_plugin NoApiVersion FailingCodec)
  add_library(test_plugin_${_plugin} MODULE ${CMAKE_CURRENT_LIST_DIR}/codecs/standin/${_plugin}.cpp)
  target_include_directories(test_plugin_${_plugin} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(test_plugin_${_plugin} PROPERTIES PREFIX "" OUTPUT_NAME ${_plugin}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_plugins
                        CXX_VISIBILITY_PRESET hidden)
  if(TARGET voice_tests)
    add_dependencies(voice_tests test_plugin_${_plugin})
  endif()
endforeach()
if(TARGET voice_tests)
  add_dependencies(voice_tests ilbccodec_pwplugin)
  target_compile_definitions(voice_tests PRIVATE
    ZELVO_TEST_PLUGIN_DIR="${CMAKE_CURRENT_BINARY_DIR}/test_plugins"
    ZELVO_PLUGIN_DIR="${ZELVO_PROGRAM_DIR}")
endif()

# The scripted media server speaks the media packet protocol of voice/, so it is built
# with the voice tests rather than into the shared support library, which the other test
# programs link without voice/.
get_target_property(_support_list zelvo_test_support SOURCES)
list(FILTER _support_list EXCLUDE REGEX "/ScriptedMediaServer\\.cpp$")
set_property(TARGET zelvo_test_support PROPERTY SOURCES ${_support_list})
if(TARGET voice_tests)
  target_sources(voice_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support/ScriptedMediaServer.cpp)
endif()
