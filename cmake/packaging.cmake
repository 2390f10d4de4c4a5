# SPDX-License-Identifier: MIT
# Installs the man pages, the bash completion and the package documents, and
# describes the Debian package that `cpack -G DEB` builds from the same install.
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
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/lumasplit
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${PROJECT_SOURCE_DIR}/LICENSE
  ${luma_doc_dir}/changelog.gz ${luma_doc_dir}/README.md.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/samples/edges.ppm DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumasplit)
set(CPACK_PACKAGE_VENDOR "lumasplit maintainers")
set(CPACK_PACKAGE_CONTACT "lumasplit maintainers <maintainers@users.noreply.c-seed-6a5d78cb.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "filters between RGB and Y/Cb/Cr PPM images, 4:2:2 and 4:1:1")
set(CPACK_PACKAGE_DESCRIPTION
  "lumasplit reads a binary PPM (P6) RGB image on standard input and writes it
as Y/Cb/Cr in the same container (sample 0 Y, 1 Cb, 2 Cr, full range,
chroma centred on 128), with full chroma or chroma shared by pairs (4:2:2)
or by runs of four pixels across (4:1:1). lumamerge turns such an image back
into RGB and lists every pixel's R G B as text after the image.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
