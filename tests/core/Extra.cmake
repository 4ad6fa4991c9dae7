# A miniature client start for the single-instance tests, run as real processes.
add_executable(zelvo_instance_helper ${CMAKE_CURRENT_LIST_DIR}/helpers/InstanceHelper.cpp)
target_link_libraries(zelvo_instance_helper PRIVATE zelvo_core)
set_target_properties(zelvo_instance_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(TARGET core_tests)
  add_dependencies(core_tests zelvo_instance_helper)
  zelvo_test_program(_helper zelvo_instance_helper)
  target_compile_definitions(core_tests PRIVATE ZELVO_INSTANCE_HELPER="${_helper}")
endif()

# The news tests read their feeds from the fixture folder, which also seeds the news fuzzer.
if(TARGET core_tests)
  zelvo_test_path(_fixtures ${CMAKE_CURRENT_LIST_DIR}/news/fixtures)
  target_compile_definitions(core_tests PRIVATE ZELVO_NEWS_FIXTURES="${_fixtures}")
endif()

# A libcrypto.so.3 without libcrypto's functions, for the tests of a login and of a
# peer-to-peer link on a machine whose libcrypto cannot serve the client.
add_library(zelvo_no_crypto MODULE ${CMAKE_CURRENT_LIST_DIR}/helpers/NoCrypto.c)
set_target_properties(zelvo_no_crypto PROPERTIES OUTPUT_NAME crypto PREFIX lib SUFFIX .so.3
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/no_crypto)
zelvo_test_path(_no_crypto ${CMAKE_CURRENT_BINARY_DIR}/no_crypto)
foreach(_tests core_tests kelvarin_tests)
  if(TARGET ${_tests})
    add_dependencies(${_tests} zelvo_no_crypto)
    target_compile_definitions(${_tests} PRIVATE ZELVO_NO_CRYPTO_DIR="${_no_crypto}")
  endif()
endforeach()
