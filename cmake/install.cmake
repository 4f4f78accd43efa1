# What `cmake --install` puts under the prefix: the control library, the GL
# plug-in beside it, the container library a host program links, mobuview,
# the files the control reads beside itself, the demo scene, and the headers
# a host compiles against, with a CMake package (find_package(mobuControl),
# target mobuControl::container) and a pkg-config file (mobuControl) that
# find them wherever the prefix is moved to.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TW_VERSION ${PROJECT_VERSION})
set(TW_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/mobuControl)
set(TW_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/mobuControl)

# The headers of a host: the container, the control's automation interface
# and the automation objects with their records and stream names, and the
# layers' types they use. Each keeps its path below the include folder.
set(TW_PUBLIC_HEADERS
  host/embed.h
  host/container/container.h
  viewer/control_interfaces.h
  viewer/automation_interfaces.h
  viewer/automation_streams.h
  platform/com/types.h
  platform/com/unknown.h
  platform/com/bstr.h
  platform/com/variant.h
  platform/com/dispatch.h
  platform/com/ole.h
  platform/com/type_table.h
  platform/com/registrar.h
  platform/com/client.h
  platform/window/window.h
  platform/window/drawable.h)
foreach(header IN LISTS TW_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${TW_INSTALL_INCLUDEDIR}/${folder})
endforeach()

# The control finds the plug-in and its handle scene in its own folder.
install(TARGETS mobuControl mobuRendererGL LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_BINARY_DIR}/lib/gizmo_box.vexa DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS mobuContainer EXPORT mobuControlTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${TW_INSTALL_INCLUDEDIR})
# mobuview finds the container library and the control in the library
# folder (its run path, host/CMakeLists.txt).
install(TARGETS mobuview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/demo.vexa DESTINATION ${CMAKE_INSTALL_DATADIR}/mobuControl)

install(EXPORT mobuControlTargets NAMESPACE mobuControl:: DESTINATION ${TW_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mobuControlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/mobuControlConfig.cmake INSTALL_DESTINATION ${TW_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mobuControlConfigVersion.cmake
  VERSION ${TW_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mobuControlConfig.cmake ${PROJECT_BINARY_DIR}/mobuControlConfigVersion.cmake
  DESTINATION ${TW_INSTALL_CMAKEDIR})

# The pkg-config file names its prefix from its own place, so that an
# installation moved elsewhere (or made with --prefix or DESTDIR) still
# reads right.
file(RELATIVE_PATH tw_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" tw_pc_to_prefix "${tw_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/mobuControl.pc.in ${PROJECT_BINARY_DIR}/mobuControl.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mobuControl.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
