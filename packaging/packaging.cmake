# Installation and the Debian package: `cpack -G DEB` in a Release build
# directory makes merivand_<version>_<arch>.deb with the program, its man page
# (compressed, as Debian keeps man pages) and the desktop entry; its Depends
# are computed by dpkg-shlibdeps from the libraries the program links.
include(GNUInstallDirs)

install(TARGETS merivand RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(MERIVAND_MAN_PAGE ${CMAKE_BINARY_DIR}/merivand.1.gz)
add_custom_command(
  OUTPUT ${MERIVAND_MAN_PAGE}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/docs/merivand.1 > ${MERIVAND_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/merivand.1
  COMMENT "Compressing the man page")
add_custom_target(merivand_man_page ALL DEPENDS ${MERIVAND_MAN_PAGE})
install(FILES ${MERIVAND_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/merivand.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_PACKAGE_NAME merivand)
set(CPACK_PACKAGE_VENDOR MeriVand)
set(CPACK_PACKAGE_CONTACT "MeriVand maintainers <maintainers@users.noreply.c-seed-0b337b58.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep and print the particulars a driver needs after a traffic accident")
string(CONCAT CPACK_PACKAGE_DESCRIPTION "A full-screen terminal program: a driver types the particulars asked for "
              "after a traffic accident once; they are kept as a ready-to-print text form, MeriVand.Txt, "
              "and printed inside a frame.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The print spooler's client library is loaded at the first print to the
# spooler (dlopen), so the computed Depends cannot see it; without it the
# program prints to devices, files and commands only. The same for the QR
# code library of the card (F7).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2, libqrencode4")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd | cups-client")
include(CPack)
