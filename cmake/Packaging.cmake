# The Debian package (scripts/package.sh): CPack's DEB generator packs what `cmake --install`
# installs, under /usr, as plumora_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plumora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${PLUMORA_DEVELOPER_NAME})
set(CPACK_PACKAGE_CONTACT "${PLUMORA_DEVELOPER_NAME} <${PLUMORA_FEEDBACK_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flock of birds wheeling in a 3-D sky, simulated on the GPU")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Plumora fills a window with a living flock of 4096 birds that keep their"
  "distance, match their heading and stay together while a roaming centre, a"
  "predator, wind and thermals keep them moving. The flock is simulated on the"
  "graphics processor with WebGL in WebKitGTK, and on Mesa's software renderer"
  "where there is no GPU.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PLUMORA_HOMEPAGE_URL})
# Depends: the libraries the binary links, as dpkg-shlibdeps finds them. Mesa's drivers are
# loaded at run time (WebGL on the software renderer when there is no GPU), which no library
# link shows, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri")
# The light/dark appearance of the desktop reaches the app through the desktop portal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal-gtk | xdg-desktop-portal-backend")
set(CPACK_STRIP_FILES ON)
include(CPack)
