# Read by cpack before each generator runs. Without dpkg-shlibdeps CPack
# would make Debian packages that name none of the libraries their
# programs need, and say so only in passing: stop instead. It is looked for
# on PATH alone, where a person's shell finds it, and CPack then uses the
# one found.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  find_program(SHLIBDEPS_EXECUTABLE dpkg-shlibdeps PATHS ENV PATH NO_DEFAULT_PATH)
  if(NOT SHLIBDEPS_EXECUTABLE)
    message(FATAL_ERROR "cpack -G DEB needs dpkg-shlibdeps to find the libraries the packages "
                        "depend on, and it is not on PATH: install dpkg-dev "
                        "(sudo apt-get install dpkg-dev), then run cpack again")
  endif()
endif()
