# Read by cpack before it makes a package: the Debian package names the libraries it links
# (Qt 6, the C and C++ runtimes) only through dpkg-shlibdeps, which CPack runs on the files that
# `file` recognises. Without either tool, stop with what to install.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  message(FATAL_ERROR "the Debian package needs dpkg-shlibdeps and file to find the libraries it depends on: "
                      "install the packages dpkg-dev and file (scripts/install-deps test does), then run cmake "
                      "on this build folder again")
endif()
