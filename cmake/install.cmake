# What `cmake --install` puts under the prefix, and the Debian package cpack makes of it:
#   bin/                      every program (packbuilder, dattool, gsettool when it is built)
#   lib/                      libkz.a, or libkz.so.<version> with -DBUILD_SHARED_LIBS=ON
#   include/kz/<layer>/       the library's headers, with kz/core/version.h
#   lib/cmake/kz/             the CMake package: find_package(kz) gives the target kz::kz
#   lib/pkgconfig/kz.pc       for pkg-config --cflags --libs kz
#   share/man/man1/           a manual page per program, from man/<program>.1.scd (with scdoc)
include(CMakePackageConfigHelpers)

set(KZ_PROGRAMS)
foreach(program packbuilder dattool gsettool)
  if(TARGET ${program})
    list(APPEND KZ_PROGRAMS ${program})
  endif()
endforeach()

set(KZ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kz)
set(KZ_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installed programs find a shared library beside them, wherever the prefix is.
if(BUILD_SHARED_LIBS AND KZ_PROGRAMS)
  file(RELATIVE_PATH KZ_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${KZ_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/${KZ_BIN_TO_LIB}")
endif()

install(TARGETS kz EXPORT kzTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # The Windows release archive (cpack -G ZIP below) holds the programs at its top, beside the
  # README and the manual pages as text: the component "programs".
  install(TARGETS ${KZ_PROGRAMS} RUNTIME DESTINATION . COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT programs)
  foreach(licence LICENSE LICENSE.md LICENSE.txt COPYING)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${licence})
      install(FILES ${PROJECT_SOURCE_DIR}/${licence} DESTINATION . COMPONENT programs)
    endif()
  endforeach()
elseif(KZ_PROGRAMS)
  install(TARGETS ${KZ_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Libraries the static library needs at link time go to its users: find_dependency in the CMake
# package, Requires.private in kz.pc.
set(KZ_FIND_DEPENDENCIES "")
set(KZ_PC_REQUIRES_PRIVATE "")
if(TARGET PNG::PNG)
  string(APPEND KZ_FIND_DEPENDENCIES "find_dependency(PNG)\n")
  list(APPEND KZ_PC_REQUIRES_PRIVATE libpng)
endif()
set(KZ_PC_REQUIRES_LINE "")
if(KZ_PC_REQUIRES_PRIVATE)
  list(JOIN KZ_PC_REQUIRES_PRIVATE ", " KZ_PC_REQUIRES_PRIVATE)
  set(KZ_PC_REQUIRES_LINE "Requires.private: ${KZ_PC_REQUIRES_PRIVATE}")
endif()

install(EXPORT kzTargets NAMESPACE kz:: DESTINATION ${KZ_CMAKE_DIR})
configure_package_config_file(cmake/kzConfig.cmake.in ${KZ_GENERATED}/kzConfig.cmake
  INSTALL_DESTINATION ${KZ_CMAKE_DIR})
write_basic_package_version_file(${KZ_GENERATED}/kzConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${KZ_GENERATED}/kzConfig.cmake ${KZ_GENERATED}/kzConfigVersion.cmake
  DESTINATION ${KZ_CMAKE_DIR})

# kz.pc finds the prefix from its own place, so it holds wherever the files are installed
# (--prefix, DESTDIR, the Debian package's /usr).
file(RELATIVE_PATH KZ_PC_TO_PREFIX /${KZ_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" KZ_PC_TO_PREFIX "${KZ_PC_TO_PREFIX}")
configure_file(cmake/kz.pc.in ${KZ_GENERATED}/kz.pc @ONLY)
install(FILES ${KZ_GENERATED}/kz.pc DESTINATION ${KZ_PKGCONFIG_DIR})

# Manual pages: man/<program>.1.scd becomes <program>.1 when scdoc is found.
find_program(KZ_SCDOC scdoc)
file(GLOB KZ_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1.scd)
if(KZ_SCDOC)
  set(KZ_MAN_PAGES "")
  foreach(source ${KZ_MAN_SOURCES})
    get_filename_component(page ${source} NAME_WLE)  # packbuilder.1
    set(page ${PROJECT_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "\"$0\" < \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" ${KZ_SCDOC} ${source} ${page}
      DEPENDS ${source} VERBATIM)
    list(APPEND KZ_MAN_PAGES ${page})
  endforeach()
  add_custom_target(man ALL DEPENDS ${KZ_MAN_PAGES})
  install(FILES ${KZ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # On Windows, where no man reads them, the pages go into the release archive as plain text
  # too (<program>.txt, rendered by groff).
  find_program(KZ_GROFF groff)
  if(WIN32 AND KZ_GROFF)
    set(KZ_MAN_TEXTS "")
    foreach(page ${KZ_MAN_PAGES})
      get_filename_component(name ${page} NAME_WLE)  # packbuilder
      set(text ${PROJECT_BINARY_DIR}/man/${name}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND sh -c "\"$0\" -k -t -man -Tutf8 -P-c -P-b -P-o -P-u \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\""
                ${KZ_GROFF} ${page} ${text}
        DEPENDS ${page} VERBATIM)
      list(APPEND KZ_MAN_TEXTS ${text})
    endforeach()
    add_custom_target(man_text ALL DEPENDS ${KZ_MAN_TEXTS})
    install(FILES ${KZ_MAN_TEXTS} DESTINATION . COMPONENT programs)
  endif()
else()
  message(STATUS "scdoc not found: the manual pages are neither built nor installed")
endif()

# cpack -G DEB: one package of the programs, the library, its headers, the CMake package, kz.pc and
# the manual pages, installed under /usr.
set(CPACK_PACKAGE_NAME kz)
set(CPACK_PACKAGE_VENDOR "kz developers")
set(CPACK_PACKAGE_CONTACT "kz developers <kz@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "level-pack builder, DAT file tool and the kz game-data library")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libc6, libstdc++6 (and libpng) from the programs
set(CPACK_STRIP_FILES ON)
# cpack -G ZIP in a Windows build: kz-<version>-win64.zip of the component "programs" only, in a
# folder of the same name.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs)
  set(CPACK_ARCHIVE_PROGRAMS_FILE_NAME kz-${PROJECT_VERSION}-win64)
  set(CPACK_PACKAGE_FILE_NAME kz-${PROJECT_VERSION}-win64)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
