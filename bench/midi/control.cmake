# The flood of the MIDI input through a private JACK server (needs the test fixture).
if(NOT TARGET midi OR NOT TARGET midi_test_support)
    return()
endif()
add_executable(midi_flood ${CMAKE_CURRENT_SOURCE_DIR}/MidiFlood.cpp)
target_link_libraries(midi_flood PRIVATE midi midi_test_support)
