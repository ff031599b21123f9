# Read by cpack before it makes each package of this project.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_KZ_STATIC_PROGRAMS)
  message(FATAL_ERROR "the Debian package wants programs on the shared runtimes and libraries, and "
    "this build links them in: configure a build with -DKZ_STATIC_PROGRAMS=OFF and make the package there")
endif()
