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

luma_gzip(${PROJECT_SOURCE_DIR}/man/lumasplit.1 lumasplit.1)
luma_gzip(${PROJECT_SOURCE_DIR}/man/lumamerge.1 lumamerge.1)
configure_file(${PROJECT_SOURCE_DIR}/cmake/deb/changelog.in ${PROJECT_BINARY_DIR}/deb-changelog @ONLY)
luma_gzip(${PROJECT_BINARY_DIR}/deb-changelog changelog)
add_custom_target(luma_docs ALL DEPENDS
  ${luma_doc_dir}/lumasplit.1.gz ${luma_doc_dir}/lumamerge.1.gz ${luma_doc_dir}/changelog.gz)

install(FILES ${luma_doc_dir}/lumasplit.1.gz ${luma_doc_dir}/lumamerge.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/lumasplit
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/deb/copyright ${luma_doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
