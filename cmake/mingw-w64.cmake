# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the posix-threads GCC, which has
# std::thread). Programs are linked statically, so they run under wine or on Windows with no
# MinGW DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${mingw_triplet}-gcc-posix ${mingw_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_triplet}-g++-posix ${mingw_triplet}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_triplet}-windres windres)

# Libraries and packages come from the MinGW sysroot (or a package's <Name>_DIR given on the
# command line), never from the host; programs (pkg-config, wine) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's pkg-config would otherwise find Linux libraries (JACK, RtMidi, FluidSynth).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/${mingw_triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Run the built programs (test discovery, ctest) under wine when it is there.
find_program(VELKOR_WINE NAMES wine wine64)
if(VELKOR_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELKOR_WINE})
endif()
