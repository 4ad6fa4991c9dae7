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
  zelvo_test_path(_test_plugins ${CMAKE_CURRENT_BINARY_DIR}/test_plugins)
  zelvo_test_path(_plugins ${ZELVO_PROGRAM_DIR})
  target_compile_definitions(voice_tests PRIVATE ZELVO_TEST_PLUGIN_DIR="${_test_plugins}"
                                                 ZELVO_PLUGIN_DIR="${_plugins}")
endif()

# The sound tests read the sounds rendered into the program folder.
if(TARGET voice_tests)
  add_dependencies(voice_tests zelvo_assets)
endif()

# Fake handset plug-ins, each set in a folder of its own that stands for a program folder.
function(zelvo_fake_handset target source folder output)
  add_library(${target} MODULE ${CMAKE_CURRENT_LIST_DIR}/handsets/standin/${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE ${ARGN})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${output}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_handsets/${folder}
                        CXX_VISIBILITY_PRESET hidden)
  if(TARGET voice_tests)
    add_dependencies(voice_tests ${target})
  endif()
endfunction()
zelvo_fake_handset(test_handset_ylu FakeYl.cpp good handset_ylu)
zelvo_fake_handset(test_handset_k10xx FakeK10xx.cpp good handset_k10xx)
zelvo_fake_handset(test_handset_usbphone FakeUsbPhone.cpp good handset_usbphone)
zelvo_fake_handset(test_handset_k10xx_noopen FakeK10xx.cpp noopen handset_k10xx FAKE_K10XX_NO_OPEN)
zelvo_fake_handset(test_handset_k10xx_fails FakeK10xx.cpp openfails handset_k10xx FAKE_K10XX_OPEN_RESULT=1)
if(TARGET voice_tests)
  zelvo_test_path(_handsets ${CMAKE_CURRENT_BINARY_DIR}/test_handsets)
  target_compile_definitions(voice_tests PRIVATE ZELVO_TEST_HANDSET_DIR="${_handsets}")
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
