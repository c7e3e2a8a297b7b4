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
install(FILES ${VZ_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)

# The package's revision on top of the project's version: the package is not native, so its
# change log is changelog.Debian.gz.
set(VZ_DEBIAN_RELEASE 1)
set(VZ_DEBIAN_VERSION ${PROJECT_VERSION}-${VZ_DEBIAN_RELEASE})

# The machine-readable copyright file carries the licence text of LICENSE, each line
# indented by one space and each empty line a lone dot.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VZ_LICENSE_TEXT)
string(FIND "${VZ_LICENSE_TEXT}" "Permission is hereby granted" VZ_GRANT_AT)
string(SUBSTRING "${VZ_LICENSE_TEXT}" ${VZ_GRANT_AT} -1 VZ_LICENSE_TEXT)
string(STRIP "${VZ_LICENSE_TEXT}" VZ_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" VZ_LICENSE_TEXT "${VZ_LICENSE_TEXT}")
string(REPLACE "\n" "\n " VZ_LICENSE_TEXT " ${VZ_LICENSE_TEXT}")
set(VZ_COPYRIGHT ${CMAKE_BINARY_DIR}/copyright)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${VZ_COPYRIGHT} @ONLY)

set(VZ_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.Debian)
set(VZ_CHANGELOG_GZ ${VZ_CHANGELOG}.gz)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${VZ_CHANGELOG} @ONLY)
add_custom_command(
  OUTPUT ${VZ_CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${VZ_CHANGELOG} > ${VZ_CHANGELOG_GZ}
  DEPENDS ${VZ_CHANGELOG})
add_custom_target(changelog ALL DEPENDS ${VZ_CHANGELOG_GZ})
# The package's own files; `make install` leaves them out and installs the licence alone.
install(FILES ${VZ_COPYRIGHT} ${VZ_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME vuk-zeda
        COMPONENT debian)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# A stripped install (the package's) also drops the compiler's .comment section, as Debian's
# own strip step does.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vuk-zeda\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT program)

set(CPACK_GENERATOR DEB)
# One package of the program and the package's own files.
set(CPACK_COMPONENTS_ALL program debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGE_NAME vuk-zeda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VZ_DEBIAN_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fill in blank descriptions of a PCBoard file listing")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "For every entry of a PCBoard BBS file listing whose description is blank,
vuk-zeda reads the listed archive (ZIP, ARJ, LZH, ARC, PAK, HYP, ZOO) with
readers of its own, picks the text most likely to describe it, filters it into
a few clean lines and writes a new listing, keeping the old one as a backup.
The suggested Debian archive tools are what its --tools option runs instead.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vuk-zeda developers <devel@vuk-zeda.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries are read off the binary by dpkg-shlibdeps: libc6, libstdc++6,
# libgcc-s1, and the decoders' zlib1g (deflate), libbz2-1.0 (bzip2) and liblzma5 (LZMA).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extractors are separate programs found on PATH that only --tools runs (a run without
# it starts no process), so they are suggested. bubblewrap fences arj and unar in on kernels
# without Landlock, where they are not run at all.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "unzip, arj, lhasa, nomarch, unar, bubblewrap")
include(CPack)
