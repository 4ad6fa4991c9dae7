# libFuzzer target for the TRANS line parser (configure with ZELVO_FUZZ=ON and clang;
# `make fuzz` does both and runs it on tests/core/fuzz_corpus/).
if(ZELVO_FUZZ)
  add_executable(transparser_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/TransParser_fuzz.cpp)
  target_link_libraries(transparser_fuzz PRIVATE zelvo_core)
  target_link_options(transparser_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(transparser_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  # The news-feed and ad-list parsers (an input starting with "A" is an ad list), seeded
  # with tests/core/news/fixtures/.
  add_executable(newsparser_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/NewsParser_fuzz.cpp)
  target_link_libraries(newsparser_fuzz PRIVATE zelvo_core)
  target_link_options(newsparser_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(newsparser_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()

# A miniature client start for the single-instance tests, run as real processes.
add_executable(zelvo_instance_helper ${CMAKE_CURRENT_LIST_DIR}/helpers/InstanceHelper.cpp)
target_link_libraries(zelvo_instance_helper PRIVATE zelvo_core)
set_target_properties(zelvo_instance_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(TARGET core_tests)
  add_dependencies(core_tests zelvo_instance_helper)
  target_compile_definitions(core_tests PRIVATE ZELVO_INSTANCE_HELPER="$<TARGET_FILE:zelvo_instance_helper>")
endif()

# The news tests read their feeds from the fixture folder, which also seeds the news fuzzer.
if(TARGET core_tests)
  target_compile_definitions(core_tests PRIVATE ZELVO_NEWS_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/news/fixtures")
endif()
