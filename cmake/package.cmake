# The department's package: `cpack -G DEB` in a build configured with
#   -DCMAKE_INSTALL_PREFIX=/usr -DGASCALC_PACKAGE=ON
#   -DPython3_EXECUTABLE=/usr/bin/python3
#   -DGASCALC_PYTHON_INSTALL_DIR=lib/python3/dist-packages
# (as .ci/deb does) makes gascalc_VERSION_ARCH.deb: what `cmake --install`
# installs (the programs, their manual pages, the library, its headers and
# package files, the module for Debian's Python), and with GASCALC_PACKAGE
# the machine's files of gascalc-serve:
#   /lib/systemd/system/gascalc-serve.service   the hardened unit
#   /etc/default/gascalc-serve                  its address and options
#   /etc/nginx/sites-available/gascalc          nginx in front of it (example)
# The two under /etc are the administrator's (conffiles: an upgrade keeps
# their edits). Its dependencies are found by dpkg-shlibdeps (dpkg-dev),
# plus Debian's Python and NumPy for the module.
option(GASCALC_PACKAGE "Install gascalc-serve's systemd unit, its options and the nginx \
example under /lib/systemd and /etc, for the Debian package (prefix /usr)" OFF)

if(GASCALC_PACKAGE AND TARGET gascalc-serve)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/gascalc-serve.service
    DESTINATION /lib/systemd/system)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/gascalc-serve.default
    DESTINATION /etc/default RENAME gascalc-serve)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/nginx-gascalc.conf
    DESTINATION /etc/nginx/sites-available RENAME gascalc)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles)
endif()

set(CPACK_PACKAGE_NAME gascalc)
set(CPACK_PACKAGE_VENDOR "gascalc")
set(CPACK_PACKAGE_CONTACT "gascalc maintainers <gascalc@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "natural-gas properties by the modified NX19 method: console, tables, Python, web")
set(CPACK_PACKAGE_DESCRIPTION
  "gascalc computes the compressibility factor of natural gas by the modified NX19\n\
correlation, with the working density, viscosity and adiabatic index, for gas\n\
metering. It comes as the console program gascalc, the table tool gascalc-batch,\n\
the Python module gascalc, and gascalc-serve, a web page and HTTP API with its\n\
systemd unit and an nginx example.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET gascalc_python)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nginx, man-db")
include(CPack)
