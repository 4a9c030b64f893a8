# Installation and the Debian package: `cpack -G DEB` in a Release build
# directory makes merivand_<version>_<arch>.deb with the program, its man page
# (compressed, as Debian keeps man pages), the desktop entry with its icon, the
# software-centre metadata, and in share/doc/merivand the copyright file, the
# changelog made from NEWS and the README; its Depends are computed by
# dpkg-shlibdeps from the libraries the program links.
include(GNUInstallDirs)

# Whom the package names as its maintainer, in its control file and changelog.
set(MERIVAND_MAINTAINER "MeriVand maintainers <maintainers@merivand.org>"
    CACHE STRING "The package's maintainer, as NAME <ADDRESS>")

# The newest release in NEWS gives the changelog's first entry and the
# metadata's release; it should be this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/NEWS MERIVAND_NEWEST_RELEASE REGEX "^\\* Noteworthy changes in release " LIMIT_COUNT 1)
if(NOT MERIVAND_NEWEST_RELEASE MATCHES "release ([^ ]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)")
  message(FATAL_ERROR "NEWS: no line '* Noteworthy changes in release VERSION (YYYY-MM-DD)'")
endif()
set(MERIVAND_RELEASE_DATE ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(WARNING "NEWS begins with release ${CMAKE_MATCH_1}, not with this version, ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/NEWS)

install(TARGETS merivand RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(MERIVAND_MAN_PAGE ${CMAKE_BINARY_DIR}/merivand.1.gz)
add_custom_command(
  OUTPUT ${MERIVAND_MAN_PAGE}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/docs/merivand.1 > ${MERIVAND_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/merivand.1
  COMMENT "Compressing the man page")
add_custom_target(merivand_man_page ALL DEPENDS ${MERIVAND_MAN_PAGE})
install(FILES ${MERIVAND_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Documentation compressed as Debian keeps it: the README, and the changelog
# in Debian's format, made from NEWS.
set(MERIVAND_README ${CMAKE_BINARY_DIR}/README.md.gz)
add_custom_command(
  OUTPUT ${MERIVAND_README}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/README.md > ${MERIVAND_README}
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md
  COMMENT "Compressing the README")
set(MERIVAND_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${MERIVAND_CHANGELOG}
  COMMAND sh -c [[awk -v package=merivand -v "maintainer=$3" -f "$0" "$1" >"$2.txt" && gzip -9 -n <"$2.txt" >"$2" && rm "$2.txt"]]
          ${CMAKE_SOURCE_DIR}/packaging/news-to-changelog.awk ${CMAKE_SOURCE_DIR}/NEWS ${MERIVAND_CHANGELOG}
          ${MERIVAND_MAINTAINER}
  DEPENDS ${CMAKE_SOURCE_DIR}/NEWS ${CMAKE_SOURCE_DIR}/packaging/news-to-changelog.awk
  COMMENT "Making the changelog from NEWS"
  VERBATIM)
add_custom_target(merivand_docs ALL DEPENDS ${MERIVAND_README} ${MERIVAND_CHANGELOG})

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE: the lines after the copyright line, one space in, an
# empty line as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE MERIVAND_LICENCE_TEXT)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n+" "" MERIVAND_LICENCE_TEXT "${MERIVAND_LICENCE_TEXT}")
string(STRIP "${MERIVAND_LICENCE_TEXT}" MERIVAND_LICENCE_TEXT)
string(REGEX REPLACE "\n\n+" "\n.\n" MERIVAND_LICENCE_TEXT "${MERIVAND_LICENCE_TEXT}")
string(REPLACE "\n" "\n " MERIVAND_LICENCE_TEXT " ${MERIVAND_LICENCE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

install(FILES ${CMAKE_BINARY_DIR}/copyright ${MERIVAND_CHANGELOG} ${MERIVAND_README}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${CMAKE_SOURCE_DIR}/packaging/merivand.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/merivand.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${CMAKE_SOURCE_DIR}/packaging/org.merivand.merivand.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/org.merivand.merivand.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/org.merivand.merivand.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME merivand)
set(CPACK_PACKAGE_VENDOR MeriVand)
set(CPACK_PACKAGE_CONTACT "${MERIVAND_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep and print the particulars a driver needs after a traffic accident")
# The long description, as the control file wants it: lines of at most 80.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
              "MeriVand keeps the particulars a driver has to hand over after a traffic\n"
              "accident: name, address, telephone and fax, insurance company and policy\n"
              "number, vehicle make, licence plate and driving licence number.\n"
              "\n"
              "They are typed once, on a full-screen form in a text terminal, and kept as\n"
              "a ready-to-print text file, MeriVand.Txt, in the current directory. The\n"
              "program prints that form inside a frame, to be kept in the car; it ends\n"
              "with ruled blanks for the date, the time and the place of the accident,\n"
              "filled in by hand. It prints through the print spooler, to a printer\n"
              "device, to a file or to a command.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The print spooler's client library is loaded at the first print to the
# spooler (dlopen), so the computed Depends cannot see it; without it the
# program prints to devices, files and commands only. The same for the QR
# code library of the card (F7), and for cairo and the font of the PDF pages
# it draws (the card to a queue that takes PDF, a printer file that ends in
# .pdf).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2, libqrencode4, libcairo2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd | cups-client")
include(CPack)
