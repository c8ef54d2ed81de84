# Port backend tests, and midi_test_support: a private JACK server and a test client for
# every test or measuring tool that plays through real ports (see JackTestServer.h).
if(NOT TARGET midi)
    return()
endif()

set(midi_ports_dir ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(midi_port_tests
    ${midi_ports_dir}/PortNamesTest.cpp
    ${midi_ports_dir}/PortRtMidiTest.cpp
)
target_link_libraries(midi_port_tests PRIVATE midi GTest::gtest_main)
gtest_discover_tests(midi_port_tests DISCOVERY_TIMEOUT 60)

if(NOT TARGET PkgConfig::JACK)
    message(STATUS "JACK not found: no JACK port tests")
    return()
endif()

find_package(Threads REQUIRED)
add_library(midi_test_support STATIC ${midi_ports_dir}/JackTestServer.cpp)
target_include_directories(midi_test_support PUBLIC ${midi_ports_dir})
target_link_libraries(midi_test_support PUBLIC PkgConfig::JACK Threads::Threads)

# Each test starts its own jackd with the dummy backend, so they may run in parallel.
# "threading": they drive JACK's process thread against the test's threads (TSan runs).
add_executable(midi_port_jack_tests
    ${midi_ports_dir}/PortJackTest.cpp
    ${midi_ports_dir}/PortRingTest.cpp
)
target_link_libraries(midi_port_jack_tests PRIVATE midi midi_test_support GTest::gtest_main)
gtest_discover_tests(midi_port_jack_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threading TIMEOUT 120)

# Its own program: it replaces the global operator new to count allocations.
add_executable(midi_port_alloc_tests ${midi_ports_dir}/PortAllocationTest.cpp)
target_link_libraries(midi_port_alloc_tests PRIVATE midi midi_test_support test_counting_new GTest::gtest_main)
gtest_discover_tests(midi_port_alloc_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threading TIMEOUT 120)
