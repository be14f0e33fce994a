# cpack -G DEB: one package per component (see install.cmake). The runtime
# package needs a shared build (-DBUILD_SHARED_LIBS=ON); a static build makes
# the other two.
set(CPACK_PACKAGE_NAME ${PROGRAMS_PACKAGE})
set(CPACK_PACKAGE_VENDOR "sphere_map developers")
set(CPACK_PACKAGE_CONTACT "sphere_map developers <sphere-map@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_checks.cmake)

set(CPACK_COMPONENTS_ALL tga_development programs)
set(CPACK_DEBIAN_TGA_DEVELOPMENT_PACKAGE_NAME ${TGA_DEVELOPMENT_PACKAGE})
set(CPACK_DEBIAN_TGA_DEVELOPMENT_PACKAGE_SECTION libdevel)
# tga.h includes <GL/gl.h>.
set(CPACK_DEBIAN_TGA_DEVELOPMENT_PACKAGE_DEPENDS libgl-dev)
set(CPACK_COMPONENT_TGA_DEVELOPMENT_DESCRIPTION
    "TGA picture reader: development files
The header tga.h, the static library, the CMake package (find_package(tga),
target tga::tga) and the pkg-config file (tga) of the reader of colour-mapped,
true-colour and grey-scale TGA pictures, plain or run-length encoded.")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${PROGRAMS_PACKAGE})
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
    "sphere-mapped teapot demo, world viewer, TGA inspector and map generator
An interactive OpenGL demo that mirrors an environment map on a teapot;
world_view, which shows a panorama, cube cross, angular map or mirror-ball
photo around a mirrored object in its own colours, with the world as its
background; tgainfo, which shows what a TGA file holds; and make_map, which
writes the demo's map from a made-up world or converts one from such a
picture.")

if(BUILD_SHARED_LIBS)
  list(PREPEND CPACK_COMPONENTS_ALL tga_runtime)
  set(CPACK_DEBIAN_TGA_RUNTIME_PACKAGE_NAME ${TGA_RUNTIME_PACKAGE})
  set(CPACK_DEBIAN_TGA_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_COMPONENT_TGA_RUNTIME_DESCRIPTION
      "TGA picture reader: shared library
The reader of colour-mapped, true-colour and grey-scale TGA pictures, plain
or run-length encoded, that the sphere-map demo loads its map with.")
  # A shlibs file, and the ldconfig trigger for the library's folder. CPack
  # writes a postinst and a postrm calling ldconfig unless given its own:
  # naming these two, which do not exist, leaves the trigger to do that job.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_TGA_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
      ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
  set(CPACK_DEBIAN_TGA_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_TGA_DEVELOPMENT_PACKAGE_DEPENDS
      "${TGA_RUNTIME_PACKAGE} (= ${PROJECT_VERSION}), ${CPACK_DEBIAN_TGA_DEVELOPMENT_PACKAGE_DEPENDS}")
  # The programs link the library of the package beside them, which
  # dpkg-shlibdeps cannot look up yet: it is found in the build tree and
  # named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/image)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${TGA_RUNTIME_PACKAGE} (>= ${PROJECT_VERSION})")
endif()
include(CPack)
