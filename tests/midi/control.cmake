# Device control, the input router, the editor's field model and the PC keyboard table,
# against the recording ports of the engine.
if(NOT TARGET midi)
    return()
endif()

set(midi_control_dir ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(midi_control_tests
    ${midi_control_dir}/DeviceControlTest.cpp
    ${midi_control_dir}/DeviceWatchTest.cpp
    ${midi_control_dir}/EditorModelTest.cpp
    ${midi_control_dir}/InputRouterTest.cpp
    ${midi_control_dir}/NoteTrackingTest.cpp
    ${midi_control_dir}/SetListRouterTest.cpp
)
target_link_libraries(midi_control_tests PRIVATE midi test_changing_midi GTest::gtest_main)
gtest_discover_tests(midi_control_tests DISCOVERY_TIMEOUT 60)

add_executable(midi_control_thread_tests ${midi_control_dir}/ControlThreadingTest.cpp
    ${midi_control_dir}/PortListWatchTest.cpp)
target_link_libraries(midi_control_thread_tests PRIVATE midi test_changing_midi GTest::gtest_main)
gtest_discover_tests(midi_control_thread_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threading)

# Its own program: it replaces the global operator new to count allocations.
add_executable(midi_router_alloc_tests ${midi_control_dir}/RouterAllocationTest.cpp)
target_link_libraries(midi_router_alloc_tests PRIVATE midi test_counting_new GTest::gtest_main)
gtest_discover_tests(midi_router_alloc_tests DISCOVERY_TIMEOUT 60)

# End to end on real ports: a private JACK server per test program (see JackTestServer.h).
# "threading": JACK's process thread runs the router against the test's owner thread.
# One JACK server at a time: a handful of servers running at once exhausts libjack's
# shared registry, and clients then fail to open.
if(TARGET midi_test_support)
    add_executable(midi_control_jack_tests ${midi_control_dir}/ControlJackTest.cpp)
    target_link_libraries(midi_control_jack_tests PRIVATE midi midi_test_support GTest::gtest_main)
    gtest_discover_tests(midi_control_jack_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS threading TIMEOUT 120 RESOURCE_LOCK jackd)

    add_executable(midi_timing_jack_tests ${midi_control_dir}/TimingJackTest.cpp)
    target_link_libraries(midi_timing_jack_tests PRIVATE midi midi_test_support GTest::gtest_main)
    gtest_discover_tests(midi_timing_jack_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS threading TIMEOUT 120 RESOURCE_LOCK jackd)
endif()

# Devices that go and come back on a private jackd (killed with SIGKILL, started again).
if(TARGET midi_test_support)
    add_executable(midi_reconnect_jack_tests ${midi_control_dir}/ReconnectJackTest.cpp)
    target_link_libraries(midi_reconnect_jack_tests PRIVATE midi midi_test_support GTest::gtest_main)
    gtest_discover_tests(midi_reconnect_jack_tests DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS threading TIMEOUT 120 RESOURCE_LOCK jackd)
endif()
