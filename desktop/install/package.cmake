# The Debian package (cpack in a release build folder; scripts/package.sh). A test build
# carries the tests' control channel, so it offers no package at all.
if(DROVIKA_TEST_HOOKS OR DROVIKA_DEV_SERVER)
  return()
endif()
# Packaging builds the program alone, not every test target.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME drovika-merchant-desktop)
set(CPACK_PACKAGE_VENDOR Drovika)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Drovika Merchant Desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "The desk of the Drovika delivery service for its merchants: deliveries, active orders,\n public orders and tracking links.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER Drovika)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://drovika.tn)
# Dependencies from the executable's shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/mark-package-tree.cmake)
include(CPack)
