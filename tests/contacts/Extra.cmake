# The contact models read their texts from the build's translation pack.
if(TARGET contacts_tests)
  add_dependencies(contacts_tests zelvo_assets)
endif()
