# `cpack -G DEB` in a build folder: a Debian package of the program and its desktop files.
# The libraries it links are found by dpkg-shlibdeps; what it needs besides them at run time
# is named here. The package is checked by scripts/test-package.sh (lintian and the desktop's
# validators).
include(GNUInstallDirs)
set(VELKOR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)

# What every Debian package carries in its documentation folder: the machine-readable
# copyright and the changelog, compressed as dpkg wants it (gzip -9, no name or time stamp).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(velkor_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${velkor_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${VELKOR_PACKAGING_DIR}/changelog > ${velkor_changelog}
    DEPENDS ${VELKOR_PACKAGING_DIR}/changelog
    COMMENT "Compressing the package's changelog")
add_custom_target(package_changelog ALL DEPENDS ${velkor_changelog})
install(FILES ${VELKOR_PACKAGING_DIR}/copyright ${velkor_changelog}
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${VELKOR_PACKAGING_DIR}/velkor.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velkor)

set(CPACK_PACKAGE_NAME velkor)
set(CPACK_PACKAGE_VENDOR "Velkor developers")
set(CPACK_PACKAGE_CONTACT "Velkor developers <velkor-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI keyboard splitter for live performance")
# Lines of at most 79 characters: Debian's tools show the description as it is written.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velkor sits between a MIDI master keyboard and a sound module. It splits the\n"
    "keyboard into three key ranges, each playing an instrument of up to four\n"
    "layers, and keeps instruments, keyboard set-ups, whole performance states and\n"
    "set lists in small files. A built-in General MIDI synthesizer plays when no\n"
    "sound module is attached.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt platform plugins (xcb) are loaded at run time, not linked; the window's dialog font
# comes from fonts-wine; the built-in synthesizer plays a General MIDI SoundFont.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-wine, timgm6mb-soundfont | fluid-soundfont-gm")
# On a Wayland desktop Qt needs its Wayland plugin; JACK ports need a JACK server: PipeWire's
# (pw-jack velkor) or jackd.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, pipewire-jack | jackd2")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the program's own files: nothing that a dependency's CMake files would install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
