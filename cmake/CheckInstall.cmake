# Installs the build into a scratch prefix and checks that the application and its configuration land where the
# application looks for them.
#
#   cmake -DBUILD_DIR=<build folder> -DPREFIX=<scratch prefix> -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)
include(GNUInstallDirs)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE status
                OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status})")
endif()
foreach(expected "${CMAKE_INSTALL_BINDIR}/veskodesk" "${CMAKE_INSTALL_BINDIR}/vesko-site-reader"
                 "${CMAKE_INSTALL_LIBDIR}/veskodesk/libvesko_media.so"
                 "${CMAKE_INSTALL_DATADIR}/veskodesk/backend.conf")
  if(NOT EXISTS "${PREFIX}/${expected}")
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "Install check passed")
