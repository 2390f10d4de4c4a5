# SPDX-License-Identifier: MIT
# Installs the man pages, the bash completion and the package documents, and
# describes the three Debian packages that `cpack -G DEB` builds from the same
# install, one for each install component: the tools (component tools), the
# runtime library (library) and its development files (development).
include(GNUInstallDirs)

# Man pages and the changelog are installed gzip-compressed, as Debian wants
# them; -n leaves out name and time stamp so the bytes depend only on the text.
find_program(LUMA_GZIP gzip REQUIRED)
set(luma_doc_dir ${PROJECT_BINARY_DIR}/doc-install)
file(MAKE_DIRECTORY ${luma_doc_dir})

function(luma_gzip source name)
  add_custom_command(OUTPUT ${luma_doc_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${luma_doc_dir}/${name}
    COMMAND ${LUMA_GZIP} -9 -n -f ${luma_doc_dir}/${name}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# The man pages take the version from project(), the one place that holds it.
foreach(page lumasplit lumamerge)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  luma_gzip(${PROJECT_BINARY_DIR}/man/${page}.1 ${page}.1)
endforeach()
luma_gzip(${PROJECT_SOURCE_DIR}/cmake/deb/changelog changelog)
luma_gzip(${PROJECT_SOURCE_DIR}/README.md README.md)
add_custom_target(luma_docs ALL DEPENDS
  ${luma_doc_dir}/lumasplit.1.gz ${luma_doc_dir}/lumamerge.1.gz ${luma_doc_dir}/changelog.gz
  ${luma_doc_dir}/README.md.gz)

install(FILES ${luma_doc_dir}/lumasplit.1.gz ${luma_doc_dir}/lumamerge.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/completion/lumasplit
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${PROJECT_SOURCE_DIR}/LICENSE
  ${luma_doc_dir}/changelog.gz ${luma_doc_dir}/README.md.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/samples/edges.ppm DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT tools)

# Debian wants a copyright file and a changelog in every package's own doc
# folder. A plain `cmake --install` has them under share/doc/lumasplit already,
# so these copies go only into the component installs that cpack makes.
set(luma_deb_library libluma${PROJECT_VERSION_MAJOR})
set(luma_deb_development libluma-dev)
foreach(component library development)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${luma_doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${luma_deb_${component}}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# The runtime library's package declares its shared library itself (shlibs)
# and lets dpkg run ldconfig through a trigger. CPack would instead call
# ldconfig from maintainer scripts, which lintian warns about, whenever it
# scans the package for shared objects; so the scan is off for this package,
# and its Depends come from dpkg-shlibdeps in the project config file below.
set(luma_deb_control ${PROJECT_BINARY_DIR}/deb-control)
file(WRITE ${luma_deb_control}/shlibs
  "libluma ${PROJECT_VERSION_MAJOR} ${luma_deb_library} (>= ${PROJECT_VERSION})\n")
file(WRITE ${luma_deb_control}/triggers "activate-noawait ldconfig\n")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
  INPUT ${PROJECT_SOURCE_DIR}/cmake/deb/cpack-project-config.cmake.in)

# cpack -G DEB runs `file` on every file it packs; where it is missing,
# CMake's message would come buried under cpack's errors, so say it here.
find_program(LUMA_FILE_PROGRAM file)
if(NOT LUMA_FILE_PROGRAM)
  message(STATUS "file not found: cpack -G DEB needs it (Debian: file; scripts/packages.sh package)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumasplit)
set(CPACK_PACKAGE_VENDOR "lumasplit maintainers")
set(CPACK_PACKAGE_CONTACT "lumasplit maintainers <maintainers@users.noreply.c-seed-6a5d78cb.example>")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools library development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE lumasplit)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package's description is its own, first line the synopsis: no summary
# for all of them, which CPack would put in front of every one.
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME lumasplit)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "filters between RGB and Y/Cb/Cr PPM images, 4:2:2 and 4:1:1
lumasplit reads a binary PPM (P6) RGB image on standard input and writes it
as Y/Cb/Cr in the same container (sample 0 Y, 1 Cb, 2 Cr, full range,
chroma centred on 128), with full chroma or chroma shared by pairs (4:2:2)
or by runs of four pixels across (4:1:1). lumamerge turns such an image back
into RGB and lists every pixel's R G B as text after the image.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${luma_deb_library})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${luma_deb_control}/shlibs ${luma_deb_control}/triggers)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "exact RGB and Y/Cb/Cr conversion of 8-bit images (library)
libluma converts images between RGB and Y/Cb/Cr with the arithmetic of
lumasplit and lumamerge, to the same bytes: full chroma or chroma shared by
pairs (4:2:2) or by runs of four pixels across (4:1:1), with strides for
padded frames. It also lists pixels as text and reads and writes P6 headers.
.
This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${luma_deb_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${luma_deb_library} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "exact RGB and Y/Cb/Cr conversion of 8-bit images (development files)
libluma converts images between RGB and Y/Cb/Cr with the arithmetic of
lumasplit and lumamerge, to the same bytes, from C, C++ or any language with
a C foreign-function interface.
.
This package holds the header luma.h, the static library, and the files
that CMake (find_package(luma CONFIG)) and pkg-config (luma) read.")
include(CPack)
