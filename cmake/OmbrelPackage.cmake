# The Debian package (cpack -G DEB in a release build folder). The installed layout is the one
# `cmake --install` makes, under /usr: the program finds its modules and server lists relative to itself.
set(CPACK_PACKAGE_NAME ombrelirc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "OmbrelIRC")
set(CPACK_PACKAGE_CONTACT "OmbrelIRC developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IRC client for Japanese-speaking users")
set(CPACK_PACKAGE_DESCRIPTION
  "Keeps connections to several IRC servers at once, speaks ISO-2022-JP (JIS) by default and UTF-8 where a\n"
  "server or channel uses it, and detects the encoding of every line it receives.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the linked libraries (dpkg-shlibdeps); Qt's platform plugins are
# loaded at run time, so no library names them, yet the window cannot open without them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The call sound plays through GStreamer; Qt's own Japanese texts and a Japanese face for the views.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-translations-l10n, fonts-noto-cjk")

include(CPack)
