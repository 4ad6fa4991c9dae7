# The contacts tests read the translation pack from the program folder.
if(TARGET contacts_tests)
  add_dependencies(contacts_tests zelvo_assets)
endif()

# libFuzzer target for the vCard parser (configure with ZELVO_FUZZ=ON and clang;
# `make fuzz` builds it and runs it on tests/contacts/fuzz_corpus/).
if(ZELVO_FUZZ)
  add_executable(vcard_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/VCardParser_fuzz.cpp)
  target_link_libraries(vcard_fuzz PRIVATE zelvo_contacts)
  target_link_options(vcard_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(vcard_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
