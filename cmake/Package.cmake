# `cpack -G DEB` in a build folder: a Debian package of the program and its desktop files.
# The libraries it links are found by dpkg-shlibdeps; what it needs besides them at run time
# is named here.
set(CPACK_PACKAGE_NAME velkor)
set(CPACK_PACKAGE_VENDOR "Velkor developers")
set(CPACK_PACKAGE_CONTACT "Velkor developers <velkor-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI keyboard splitter for live performance")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velkor sits between a MIDI master keyboard and a sound module. It splits the keyboard into\n"
    "three key ranges, each playing an instrument of up to four layers, and keeps instruments,\n"
    "keyboard set-ups and whole performance states in small files. A built-in General MIDI\n"
    "synthesizer plays when no sound module is attached.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt platform plugins (xcb, wayland) are loaded at run time, not linked; the window's
# dialog font comes from fonts-wine; the built-in synthesizer plays a General MIDI SoundFont.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-wine, timgm6mb-soundfont | fluid-soundfont-gm")
# JACK ports need a JACK server: PipeWire's (pw-jack velkor) or jackd.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-jack | jackd2")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the program's own files: nothing that a dependency's CMake files would install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
