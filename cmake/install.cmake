# What `cmake --install` puts under the prefix:
#   bin/gascalc                          the program
#   share/man/man1/gascalc.1             its manual page
#   bin/gascalc-batch                    the program over tables (GASCALC_BATCH)
#   share/man/man1/gascalc-batch.1       its manual page
#   libexec/gascalc/gascalc-xls          the .xls reader the table fronts run (internal)
#   bin/gascalc-serve                    the web page and HTTP API (GASCALC_SERVE)
#   share/man/man1/gascalc-serve.1       its manual page
#   include/gascalc/*.h                  the calculation's headers (gas.h,
#                                        units.h, inputs.h, record.h, messages.h)
#   lib/libgascalc_calc.a                the calculation
#   lib/cmake/gascalc/                   the package: find_package(gascalc),
#                                        then link gascalc::calc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS gascalc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/gascalc.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET gascalc-xls)
  install(TARGETS gascalc-xls RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/gascalc)
endif()
if(TARGET gascalc-batch)
  install(TARGETS gascalc-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/gascalc-batch.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET gascalc-serve)
  install(TARGETS gascalc-serve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/gascalc-serve.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(gascalc_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/gascalc)
install(TARGETS gascalc_calc EXPORT gascalc_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/gascalc DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT gascalc_targets NAMESPACE gascalc:: FILE gascalc-targets.cmake
  DESTINATION ${gascalc_package_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/gascalc-config.cmake.in
  ${PROJECT_BINARY_DIR}/gascalc-config.cmake INSTALL_DESTINATION ${gascalc_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/gascalc-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/gascalc-config.cmake
  ${PROJECT_BINARY_DIR}/gascalc-config-version.cmake DESTINATION ${gascalc_package_dir})
