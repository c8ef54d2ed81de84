# The flood of the MIDI input through a private JACK server (needs the test fixture).
if(NOT TARGET midi OR NOT TARGET midi_test_support)
    return()
endif()
add_executable(midi_flood ${CMAKE_CURRENT_SOURCE_DIR}/MidiFlood.cpp)
target_link_libraries(midi_flood PRIVATE midi midi_test_support)

# Start-up messages over many starts (run under PipeWire's JACK: pipewire_startup.sh), and
# the time devices take to come back after their ports or their server returned.
add_executable(pipewire_startup ${CMAKE_CURRENT_SOURCE_DIR}/PipeWireStartup.cpp)
target_link_libraries(pipewire_startup PRIVATE midi midi_test_support)
add_executable(midi_reconnect ${CMAKE_CURRENT_SOURCE_DIR}/Reconnect.cpp)
target_link_libraries(midi_reconnect PRIVATE midi midi_test_support)
