# Port layer measurements on a private JACK server (they need the test fixture):
#   midi_port_latency  frames added to immediate messages beside a direct connection
#   midi_port_restart  the JACK server stopped and started under the running program
#   midi_delay_probe   delayed layers against their exact time, at several periods
#   midi_setlist_switch  frames from a footswitch press to the new song's last message
if(NOT TARGET midi OR NOT TARGET midi_test_support)
    return()
endif()

add_executable(midi_port_latency ${CMAKE_CURRENT_SOURCE_DIR}/PortLatency.cpp)
target_link_libraries(midi_port_latency PRIVATE midi midi_test_support)
if(TARGET PkgConfig::RTMIDI)
    # The comparison path through RtMidi's own JACK API.
    target_link_libraries(midi_port_latency PRIVATE PkgConfig::RTMIDI)
    target_compile_definitions(midi_port_latency PRIVATE VELKOR_BENCH_RTMIDI)
endif()

add_executable(midi_port_restart ${CMAKE_CURRENT_SOURCE_DIR}/PortRestart.cpp)
target_link_libraries(midi_port_restart PRIVATE midi midi_test_support)

add_executable(midi_delay_probe ${CMAKE_CURRENT_SOURCE_DIR}/DelayProbe.cpp)
target_link_libraries(midi_delay_probe PRIVATE midi midi_test_support)
# Frames from a footswitch press to the new song's last message (the set list on JACK).
add_executable(midi_setlist_switch ${CMAKE_CURRENT_SOURCE_DIR}/SetListSwitch.cpp)
target_link_libraries(midi_setlist_switch PRIVATE midi midi_test_support)
