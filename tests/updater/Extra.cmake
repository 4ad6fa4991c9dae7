# A stand-in for the client program: the process tests copy it under the client's name,
# start it and look for it. It runs until its standard input closes.
add_executable(updater_standin ${CMAKE_CURRENT_LIST_DIR}/standin/StandIn.cpp)
set_target_properties(updater_standin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

if(TARGET updater_tests)
  add_dependencies(updater_tests updater_standin)
  zelvo_test_program(_standin updater_standin)
  target_compile_definitions(updater_tests PRIVATE ZELVO_STANDIN_PROGRAM="${_standin}")
endif()

# The end-to-end tests use the single-instance tests' miniature client as a running
# "Zelvo" that quits when the wizard asks.
if(TARGET updater_tests AND TARGET zelvo_instance_helper)
  add_dependencies(updater_tests zelvo_instance_helper)
  zelvo_test_program(_helper zelvo_instance_helper)
  target_compile_definitions(updater_tests PRIVATE ZELVO_INSTANCE_HELPER="${_helper}")
endif()

# The wizard as Plimtrek runs it, held at its first question until a signal ends it.
add_executable(updater_wizard_until_signal ${CMAKE_CURRENT_LIST_DIR}/helpers/WizardUntilSignal.cpp)
target_link_libraries(updater_wizard_until_signal PRIVATE zelvo_updater Qt6::Widgets)
set_target_properties(updater_wizard_until_signal PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(TARGET updater_tests)
  add_dependencies(updater_tests updater_wizard_until_signal)
  zelvo_test_program(_wizard updater_wizard_until_signal)
  target_compile_definitions(updater_tests PRIVATE ZELVO_SIGNAL_WIZARD="${_wizard}")
endif()

# The update of a running client, end to end: the real client program in the wizard's
# folder, asked to quit over its hand-over socket.
if(TARGET updater_tests AND TARGET Zelvo)
  add_dependencies(updater_tests Zelvo zelvo_assets)
  zelvo_test_program(_client Zelvo)
  target_compile_definitions(updater_tests PRIVATE ZELVO_CLIENT_PROGRAM="${_client}")
endif()
