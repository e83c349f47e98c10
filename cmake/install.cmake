# The installed package: the libraries, the public headers under include/kova,
# a CMake package (find_package(kova 0.2) then kova::kvlib, kova::modex), a
# pkg-config file for builds without CMake, the kova tool and the licence.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS kova_pc kova_driver kova_kvlib kova_modex
        EXPORT kovaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS kova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Only the headers that the public ones reach are installed (not the driver's).
install(CODE "
  set(KOVA_SOURCE_DIR \"${CMAKE_CURRENT_SOURCE_DIR}\")
  set(KOVA_GENERATED_INCLUDE_DIR \"${CMAKE_CURRENT_BINARY_DIR}/include\")
  set(KOVA_HEADER_STAGE \"${CMAKE_CURRENT_BINARY_DIR}/installed-headers\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_headers.cmake\")")

install(EXPORT kovaTargets NAMESPACE kova:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kovaConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kovaConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova)
# Before 1.0 a minor release may change the interface: find_package(kova 0.2)
# takes any 0.2.x and no other.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kovaConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kovaConfig.cmake ${CMAKE_BINARY_DIR}/kovaConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova)

# The pkg-config file finds the prefix from its own place, so the prefix can
# be chosen at install time (cmake --install build --prefix DIR).
file(RELATIVE_PATH KOVA_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kova.pc.in ${CMAKE_BINARY_DIR}/kova.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kova.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kova)
