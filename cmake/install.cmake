# What `cmake --install` puts under the prefix, and the Debian packages cpack makes of it (kz-tools
# and libkz-dev, from a build of the static library):
#   bin/                      every program (packbuilder, dattool, gsettool when it is built)
#   lib/                      libkz.a, or libkz.so.<version> with -DBUILD_SHARED_LIBS=ON
#   include/kz/<layer>/       the library's headers, with kz/core/version.h
#   lib/cmake/kz/             the CMake package: find_package(kz) gives the target kz::kz
#   lib/pkgconfig/kz.pc       for pkg-config --cflags --libs kz
#   share/man/man1/           a manual page per program, <program>.1.gz, from man/<program>.1.scd
#                             (with scdoc)
#   share/bash-completion/, share/zsh/, share/fish/   shell completion for each program
#   share/kz/kz.html          the web page, when KZ_WEB_PAGE names a built one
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

# Two components, one Debian package each: "tools" (kz-tools: the programs, their manual pages and
# shell completions) and "dev" (libkz-dev: the library, its headers, the CMake package and kz.pc).
# A plain `cmake --install` installs both.
install(TARGETS kz EXPORT kzTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
if(WIN32)
  # The Windows release archive (cpack -G ZIP below) holds the programs at its top, beside a short
  # text that starts a Windows user off, the README, the licence, the manual pages as HTML (below)
  # and the example levels and graphic set: the component "programs". The texts meant for Notepad
  # get Windows line ends.
  install(TARGETS ${KZ_PROGRAMS} RUNTIME DESTINATION . COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT programs)
  configure_file(cmake/windows/getting_started.txt.in "${KZ_GENERATED}/Getting started.txt" @ONLY
    NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${KZ_GENERATED}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${KZ_GENERATED}/Getting started.txt" ${KZ_GENERATED}/LICENSE.txt DESTINATION .
    COMPONENT programs)
  file(GLOB KZ_EXAMPLE_LEVELS ${PROJECT_SOURCE_DIR}/examples/levels/*.lvl)
  install(FILES ${KZ_EXAMPLE_LEVELS} DESTINATION examples/levels COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/graphicset/example.set
    ${PROJECT_SOURCE_DIR}/examples/graphicset/example.dat
    ${PROJECT_SOURCE_DIR}/examples/graphicset/sheet.png DESTINATION examples/graphicset COMPONENT programs)
elseif(KZ_PROGRAMS)
  install(TARGETS ${KZ_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

# The web page, build-web/kz.html of the web build (web/), when KZ_WEB_PAGE names it: in the Windows
# archive beside the programs, in kz-tools as share/kz/kz.html.
set(KZ_WEB_PAGE "" CACHE FILEPATH "A kz.html made by the web build, installed with the programs")
if(KZ_WEB_PAGE)
  if(NOT EXISTS "${KZ_WEB_PAGE}")
    message(FATAL_ERROR "KZ_WEB_PAGE: ${KZ_WEB_PAGE} does not exist (build it first: see web/)")
  endif()
  if(WIN32)
    install(FILES ${KZ_WEB_PAGE} DESTINATION . COMPONENT programs)
  elseif(KZ_PROGRAMS)
    install(FILES ${KZ_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/kz COMPONENT tools)
  endif()
endif()

# Libraries the library needs at link time go to its users: find_dependency in the CMake package;
# in kz.pc, Requires for the static library, so that `pkg-config --libs kz` links every part of it
# without --static, and Requires.private for the shared one, which brings them along itself.
set(KZ_FIND_DEPENDENCIES "")
set(KZ_PC_REQUIRES_PRIVATE "")
if(TARGET PNG::PNG)
  string(APPEND KZ_FIND_DEPENDENCIES "find_dependency(PNG)\n")
  list(APPEND KZ_PC_REQUIRES_PRIVATE libpng)
endif()
if(TARGET GIF::GIF)
  string(APPEND KZ_FIND_DEPENDENCIES "find_dependency(GIF)\n")
  list(APPEND KZ_PC_REQUIRES_PRIVATE libgif)
endif()
set(KZ_PC_REQUIRES_LINE "")
if(KZ_PC_REQUIRES_PRIVATE)
  list(JOIN KZ_PC_REQUIRES_PRIVATE ", " KZ_PC_REQUIRES_PRIVATE)
  if(BUILD_SHARED_LIBS)
    set(KZ_PC_REQUIRES_LINE "Requires.private: ${KZ_PC_REQUIRES_PRIVATE}")
  else()
    set(KZ_PC_REQUIRES_LINE "Requires: ${KZ_PC_REQUIRES_PRIVATE}")
  endif()
endif()

install(EXPORT kzTargets NAMESPACE kz:: DESTINATION ${KZ_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/kzConfig.cmake.in ${KZ_GENERATED}/kzConfig.cmake
  INSTALL_DESTINATION ${KZ_CMAKE_DIR})
write_basic_package_version_file(${KZ_GENERATED}/kzConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${KZ_GENERATED}/kzConfig.cmake ${KZ_GENERATED}/kzConfigVersion.cmake
  DESTINATION ${KZ_CMAKE_DIR} COMPONENT dev)

# kz.pc finds the prefix from its own place, so it holds wherever the files are installed
# (--prefix, DESTDIR, the Debian package's /usr).
file(RELATIVE_PATH KZ_PC_TO_PREFIX /${KZ_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" KZ_PC_TO_PREFIX "${KZ_PC_TO_PREFIX}")
configure_file(cmake/kz.pc.in ${KZ_GENERATED}/kz.pc @ONLY)
install(FILES ${KZ_GENERATED}/kz.pc DESTINATION ${KZ_PKGCONFIG_DIR} COMPONENT dev)

# Manual pages: man/<program>.1.scd becomes <program>.1 when scdoc is found, installed as Debian
# and most systems keep them: compressed with `gzip -9n` (no name or time in the header, so the same
# page gives the same bytes), <program>.1.gz; on Windows the plain pages (and text, below).
if(NOT WIN32)
  find_program(KZ_GZIP gzip REQUIRED)
endif()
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
    if(NOT WIN32)
      add_custom_command(OUTPUT ${page}.gz
        COMMAND sh -c "\"$0\" -9n < \"$1\" > \"$1.gz.tmp\" && mv \"$1.gz.tmp\" \"$1.gz\"" ${KZ_GZIP} ${page}
        DEPENDS ${page} VERBATIM)
      list(APPEND KZ_MAN_PAGES_GZ ${page}.gz)
    endif()
  endforeach()
  add_custom_target(man ALL DEPENDS ${KZ_MAN_PAGES} ${KZ_MAN_PAGES_GZ})
  if(WIN32)
    install(FILES ${KZ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  else()
    install(FILES ${KZ_MAN_PAGES_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
  # On Windows, where no man reads them, the pages go into the release archive as HTML too
  # (manual/<program>.html, rendered by mandoc), which a double click opens in the browser.
  if(WIN32)
    find_program(KZ_MANDOC mandoc)
    if(KZ_MANDOC)
      set(KZ_MAN_HTML "")
      foreach(page ${KZ_MAN_PAGES})
        get_filename_component(name ${page} NAME_WLE)  # packbuilder
        set(html ${PROJECT_BINARY_DIR}/man/${name}.html)
        add_custom_command(OUTPUT ${html}
          COMMAND sh -c "\"$0\" -Thtml \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"" ${KZ_MANDOC} ${page} ${html}
          DEPENDS ${page} VERBATIM)
        list(APPEND KZ_MAN_HTML ${html})
      endforeach()
      add_custom_target(man_html ALL DEPENDS ${KZ_MAN_HTML})
      install(FILES ${KZ_MAN_HTML} DESTINATION manual COMPONENT programs)
    else()
      message(WARNING "mandoc not found: the release archive holds no manual pages (Debian: apt-get install mandoc)")
    endif()
  endif()
else()
  message(STATUS "scdoc not found: the manual pages are neither built nor installed")
endif()

# Shell completion for each program, where bash-completion, zsh and fish look for it: the one bash
# file (it sets up all three programs) under each program's name.
if(NOT WIN32)
  foreach(program ${KZ_PROGRAMS})
    install(FILES completions/kz.bash RENAME ${program}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT tools)
    install(FILES completions/_${program}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions COMPONENT tools)
    install(FILES completions/${program}.fish
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d COMPONENT tools)
  endforeach()
endif()

# What Debian wants in /usr/share/doc/<package> of each package, made for the packages only (a plain
# `cmake --install` leaves them out): the licence as a machine-readable copyright file, written
# from LICENSE (the MIT licence, which Debian calls Expat), and the package's changelog, both
# compressed as the manual pages are.
set(KZ_DEB_NAME_tools kz-tools)
set(KZ_DEB_NAME_dev libkz-dev)
set(KZ_DEB_RELEASE 1)
if(NOT WIN32)
  set(KZ_DEB_DIR ${PROJECT_BINARY_DIR}/debian)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE KZ_LICENCE)
  if(NOT KZ_LICENCE MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
    message(FATAL_ERROR "LICENSE: no \"Copyright (c) YEAR HOLDER\" line followed by the licence text")
  endif()
  set(KZ_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" KZ_LICENCE_TEXT)
  # Each line of the licence one space in, an empty line as " .".
  string(REPLACE "\n\n" "\n.\n" KZ_LICENCE_TEXT "${KZ_LICENCE_TEXT}")
  string(REPLACE "\n" "\n " KZ_LICENCE_TEXT " ${KZ_LICENCE_TEXT}")
  file(WRITE ${KZ_DEB_DIR}/copyright.tmp
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${KZ_COPYRIGHT_HOLDER}
License: Expat
${KZ_LICENCE_TEXT}
")
  configure_file(${KZ_DEB_DIR}/copyright.tmp ${KZ_DEB_DIR}/copyright COPYONLY)
  foreach(component tools dev)
    set(KZ_DEB_PACKAGE ${KZ_DEB_NAME_${component}})
    configure_file(cmake/debian/changelog.in ${KZ_DEB_DIR}/${component}/changelog.Debian @ONLY)
    set(changelog ${KZ_DEB_DIR}/${component}/changelog.Debian)
    add_custom_command(OUTPUT ${changelog}.gz
      COMMAND sh -c "\"$0\" -9n < \"$1\" > \"$1.gz.tmp\" && mv \"$1.gz.tmp\" \"$1.gz\"" ${KZ_GZIP} ${changelog}
      DEPENDS ${changelog} VERBATIM)
    add_custom_target(debian_changelog_${component} ALL DEPENDS ${changelog}.gz)
    install(FILES ${KZ_DEB_DIR}/copyright ${changelog}.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KZ_DEB_PACKAGE}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
endif()

# cpack -G DEB: two packages installed under /usr, kz-tools (the programs, their manual pages and
# completions) and libkz-dev (the static library, its headers, the CMake package and kz.pc),
# kz-tools_<version>-1_<arch>.deb and libkz-dev_<version>-1_<arch>.deb, programs stripped.
set(CPACK_PACKAGE_NAME kz)
set(CPACK_PACKAGE_VENDOR "kz developers")
set(CPACK_PACKAGE_CONTACT "kz developers <kz@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KZ_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libc6, libstdc++6 (and libpng) from the programs
# The Debian package keeps the programs on the shared runtimes and libraries, as its policy asks:
# cpack -G DEB refuses a build whose programs are linked statically (KZ_STATIC_PROGRAMS, on where
# it can be).
set(CPACK_KZ_STATIC_PROGRAMS ${kz_static_programs})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${KZ_DEB_NAME_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# Each description: the summary line, then the text, lines of at most 79 characters. CPackDeb puts
# the general summary in front of them unless it is left at CPack's default, as here.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "level-pack builder and DAT file tool for a game's data files
packbuilder packs numbered level files into a game's DAT files, one compressed
section per level, and takes such packs apart again. dattool lists, tests,
unpacks, builds and edits DAT files like zip and unzip. gsettool turns a
graphic set into PNG or BMP images and a settings file, and back.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${KZ_DEB_NAME_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS libpng-dev)
if(TARGET GIF::GIF)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", libgif-dev")  # the GIF writer's library
endif()
set(CPACK_DEBIAN_DEV_DESCRIPTION "C++20 library for a game's data files (development files)
The kz library reads and writes a game's data files: virtual files with typed
byte access, DAT containers of compressed sections, an image table with BMP and
PNG files, a settings store, a 16-colour palette model, a bit-plane image codec
and graphic-set records. This package holds the static library, its headers, a
CMake package (find_package(kz)) and a pkg-config file.")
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
  set(CPACK_COMPONENTS_ALL tools dev)
endif()
include(CPack)
