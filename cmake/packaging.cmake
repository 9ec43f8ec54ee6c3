# A Debian package of what `cmake --install` puts in place: `cpack` in the build folder
# writes velmora_VERSION_ARCH.deb. Its dependencies are the shared libraries the
# programs link, as dpkg-shlibdeps (package dpkg-dev) finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Use your watch as an air mouse")
set(CPACK_PACKAGE_DESCRIPTION "Velmora makes the computer a Bluetooth LE peripheral for a \
companion watch app: it smooths the wrist's aim, glides the pointer and posts real mouse events \
on X11. A tray menu and a small panel at the top of the screen show the link and the watch.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program talks to bluetoothd; without it, it only waits.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bluez)
include(CPack)
