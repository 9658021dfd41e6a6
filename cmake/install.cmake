# Installation: the shared library with its SONAME links, the header, the
# command and its manual page, a pkg-config file and a CMake package whose
# imported target is vellix::vellix.
include(CMakePackageConfigHelpers)

set(VELLIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vellix)

install(TARGETS vellix EXPORT vellixTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET vellix_cli)
  install(TARGETS vellix_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/cli/vellix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where bash-completion, zsh and fish look for a command's completion; the
  # scripts are made by the built command (cli/CMakeLists.txt).
  set(VELLIX_COMPLETION_DIR ${PROJECT_BINARY_DIR}/cli/completions)
  install(FILES ${VELLIX_COMPLETION_DIR}/vellix.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vellix)
  install(FILES ${VELLIX_COMPLETION_DIR}/_vellix
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  install(FILES ${VELLIX_COMPLETION_DIR}/vellix.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()

install(EXPORT vellixTargets NAMESPACE vellix:: DESTINATION ${VELLIX_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vellixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vellixConfig.cmake INSTALL_DESTINATION ${VELLIX_CMAKE_DIR})
# 0.x: the SONAME carries the major version, so that is what must match.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vellixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vellixConfig.cmake ${PROJECT_BINARY_DIR}/vellixConfigVersion.cmake
  DESTINATION ${VELLIX_CMAKE_DIR})

# vellix.pc names its prefix relative to its own folder, so the file stays
# right under whatever prefix `cmake --install --prefix` chooses later.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VELLIX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VELLIX_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH VELLIX_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  set(VELLIX_PC_PREFIX "\${pcfiledir}/${VELLIX_PC_UP}")
  set(VELLIX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VELLIX_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VELLIX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vellix.pc.in ${PROJECT_BINARY_DIR}/vellix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vellix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
