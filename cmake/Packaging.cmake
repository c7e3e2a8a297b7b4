# Installation and the Debian package. Debian keeps manual pages compressed, so the page is
# gzipped at build time and the same file serves both `cmake --install` and the package.
include(GNUInstallDirs)

# The page takes the project's version in its title line.
set(VZ_MAN_PAGE ${CMAKE_BINARY_DIR}/vuk-zeda.1)
configure_file(${CMAKE_SOURCE_DIR}/man/vuk-zeda.1 ${VZ_MAN_PAGE} @ONLY)
set(VZ_MAN_GZ ${CMAKE_BINARY_DIR}/vuk-zeda.1.gz)
add_custom_command(
  OUTPUT ${VZ_MAN_GZ}
  COMMAND gzip -9 -n -c ${VZ_MAN_PAGE} > ${VZ_MAN_GZ}
  DEPENDS ${VZ_MAN_PAGE})
add_custom_target(man_page ALL DEPENDS ${VZ_MAN_GZ})
install(FILES ${VZ_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vuk-zeda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fill in blank descriptions of a PCBoard file listing")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "For every entry of a PCBoard BBS file listing whose description is blank,
vuk-zeda unpacks the listed archive (ZIP, ARJ, LZH, ARC, PAK, HYP, ZOO) with an
outside extractor, picks the text most likely to describe it, filters it into
a few clean lines and writes a new listing, keeping the old one as a backup.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vuk-zeda developers <devel@vuk-zeda.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries are read off the binary by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extractors are separate programs found on PATH; without one, its archive kind ends
# "Unsuccessful" and the run goes on, so they are recommended rather than required.
# bubblewrap fences arj and unar in on kernels without Landlock, where they are not run at all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unzip, arj, lhasa, nomarch, unar, bubblewrap")
include(CPack)
