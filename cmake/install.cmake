# What cmake --install and the Debian packages hold beside the reader (whose
# own rules are in image/): the programs, their manual pages, the documents
# and the environment map the demo loads. Each file belongs to one of three
# components, one Debian package each:
#   tga_runtime      libtga1     the shared library (a shared build only)
#   tga_development  libtga-dev  tga.h, the archive, the CMake package, tga.pc
#   programs         sphere-map  the programs, their manual pages, the map
set(TGA_RUNTIME_PACKAGE libtga${TGA_SOVERSION})
set(TGA_DEVELOPMENT_PACKAGE libtga-dev)
set(PROGRAMS_PACKAGE sphere-map)

install(TARGETS sphere_map world_view tgainfo make_map RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT programs)

# Manual pages and the change log, compressed as Debian installs them, at
# configure time like the files they are made from.
find_program(GZIP gzip REQUIRED)
function(compress_file file)
  execute_process(COMMAND ${GZIP} -9 -n -c ${file} OUTPUT_FILE ${file}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()
foreach(page sphere_map world_view tgainfo make_map)
  set(man ${PROJECT_BINARY_DIR}/man/${page}.1)
  configure_file(man/${page}.1.in ${man} @ONLY)
  compress_file(${man})
  install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endforeach()

# Each package's documents where Debian looks for them: the licence as its
# copyright file, the change log beside it.
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog)
configure_file(cmake/changelog.in ${changelog} @ONLY)
compress_file(${changelog})
function(install_package_documents package component)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES LICENSE DESTINATION ${docdir} RENAME copyright COMPONENT ${component})
  install(FILES ${changelog}.gz DESTINATION ${docdir} COMPONENT ${component})
  install(FILES ${ARGN} DESTINATION ${docdir} COMPONENT ${component})
endfunction()
install_package_documents(${PROGRAMS_PACKAGE} programs README.md)
install_package_documents(${TGA_DEVELOPMENT_PACKAGE} tga_development)
if(BUILD_SHARED_LIBS)
  install_package_documents(${TGA_RUNTIME_PACKAGE} tga_runtime)
endif()

# Our generated map, to copy where the demo runs. make_map runs at build
# time, so a build for another machine makes it only through an emulator.
set(mapDir ${CMAKE_INSTALL_DATADIR}/sphere_map)
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  set(generatedMap ${PROJECT_BINARY_DIR}/share/map.tga)
  add_custom_command(OUTPUT ${generatedMap}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share
    COMMAND make_map --quiet ${generatedMap}
    DEPENDS make_map
    COMMENT "Generating the environment map"
    VERBATIM)
  add_custom_target(environment_map ALL DEPENDS ${generatedMap})
  install(FILES ${generatedMap} DESTINATION ${mapDir} COMPONENT programs)
else()
  set(howTo "make it where the programs run: make_map ${CMAKE_INSTALL_FULL_DATADIR}/sphere_map/map.tga")
  install(CODE "message(STATUS \"No map.tga in a build for another machine; ${howTo}\")"
          COMPONENT programs)
endif()

include(cmake/debian_packages.cmake)
