# What cmake --install and the Debian package hold beside the reader (whose
# own rules are in image/): the programs, their manual pages, the documents
# and the environment map the demo loads.
install(TARGETS sphere_map tgainfo make_map RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(page sphere_map tgainfo make_map)
  configure_file(man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Our generated map, to copy where the demo runs.
set(generatedMap ${PROJECT_BINARY_DIR}/share/map.tga)
add_custom_command(OUTPUT ${generatedMap}
  COMMAND make_map ${generatedMap}
  DEPENDS make_map
  COMMENT "Generating the environment map"
  VERBATIM)
add_custom_target(environment_map ALL DEPENDS ${generatedMap})
install(FILES ${generatedMap} DESTINATION ${CMAKE_INSTALL_DATADIR}/sphere_map)

# cpack -G DEB: one package with everything above; its dependencies come from
# dpkg-shlibdeps over the installed programs.
set(CPACK_PACKAGE_NAME sphere-map)
set(CPACK_PACKAGE_VENDOR "sphere_map developers")
set(CPACK_PACKAGE_CONTACT "sphere_map developers <sphere-map@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "sphere-mapped teapot demo, TGA reader library and its inspector")
set(CPACK_PACKAGE_DESCRIPTION
    "An interactive OpenGL demo that mirrors an environment map on a teapot, the TGA
reader it loads the map with (the library with tga.h, a CMake package and
a pkg-config file), the inspector tgainfo and the map generator make_map.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tga.h includes <GL/gl.h>: building against the reader needs the GL headers.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libgl-dev, pkg-config")
include(CPack)
