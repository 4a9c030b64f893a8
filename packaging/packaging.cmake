# Installation and the Debian package: `cpack -G DEB` in a Release build
# directory makes merivand_<version>_<arch>.deb with the program, its man page
# (compressed, as Debian keeps man pages), the desktop entry with its icon, the
# software-centre metadata, and in share/doc/merivand the copyright file, the
# changelog made from NEWS and the README; its Depends are computed by
# dpkg-shlibdeps from the libraries the program links. Its other control
# fields are those of debian/control, which the source package builds from.
include(GNUInstallDirs)

# A field of debian/control's first stanza that holds NAME, continuation lines
# and all, without the name: "Recommends" gives its list on one line, an
# empty line as " .".
file(READ ${CMAKE_SOURCE_DIR}/debian/control MERIVAND_CONTROL)
function(merivand_control_field name out)
  if(NOT MERIVAND_CONTROL MATCHES "\n${name}:([^\n]*(\n [^\n]*)*)")
    message(FATAL_ERROR "debian/control: no field ${name}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
# A list field (Recommends, Suggests) on one line, as CPack writes it.
function(merivand_control_list name out)
  merivand_control_field(${name} value)
  string(REGEX REPLACE "[ \n]*,[ \n]*" ", " value "${value}")
  string(REGEX REPLACE "^[ \n]+|[ ,\n]+$" "" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Whom the package names as its maintainer, in its control file and changelog.
merivand_control_field(Maintainer MERIVAND_CONTROL_MAINTAINER)
string(STRIP "${MERIVAND_CONTROL_MAINTAINER}" MERIVAND_CONTROL_MAINTAINER)
set(MERIVAND_MAINTAINER "${MERIVAND_CONTROL_MAINTAINER}" CACHE STRING "The package's maintainer, as NAME <ADDRESS>")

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
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/NEWS
                                                                ${CMAKE_SOURCE_DIR}/debian/control)

install(TARGETS merivand RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (`cmake --install --strip`, CPack's) drops the
# compiler's notes as Debian's dh_strip does: .comment names the compiler
# and says nothing the program needs.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/merivand\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")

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

# The copyright file in Debian's machine-readable format is the source
# package's.
install(FILES ${CMAKE_SOURCE_DIR}/debian/copyright ${MERIVAND_CHANGELOG} ${MERIVAND_README}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${CMAKE_SOURCE_DIR}/packaging/merivand.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/merivand.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${CMAKE_SOURCE_DIR}/packaging/org.merivand.merivand.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/org.merivand.merivand.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/org.merivand.merivand.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME merivand)
set(CPACK_PACKAGE_VENDOR MeriVand)
set(CPACK_PACKAGE_CONTACT "${MERIVAND_MAINTAINER}")
# The description: its first line the summary, then the long description,
# its lines one space in and an empty line as " ."; CPack wants them plain.
merivand_control_field(Description MERIVAND_DESCRIPTION)
string(FIND "${MERIVAND_DESCRIPTION}" "\n " MERIVAND_LONG_START)
string(SUBSTRING "${MERIVAND_DESCRIPTION}" 0 ${MERIVAND_LONG_START} CPACK_PACKAGE_DESCRIPTION_SUMMARY)
string(STRIP "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" CPACK_PACKAGE_DESCRIPTION_SUMMARY)
math(EXPR MERIVAND_LONG_START "${MERIVAND_LONG_START} + 2")
string(SUBSTRING "${MERIVAND_DESCRIPTION}" ${MERIVAND_LONG_START} -1 CPACK_PACKAGE_DESCRIPTION)
string(REPLACE "\n .\n" "\n\n" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
string(REPLACE "\n " "\n" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
merivand_control_field(Section CPACK_DEBIAN_PACKAGE_SECTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_SECTION}" CPACK_DEBIAN_PACKAGE_SECTION)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads itself (dlopen), which the computed Depends cannot
# see: the print spooler's client at the first print to the spooler, the QR
# code library when F7 prints the card, cairo and the font of the PDF pages it
# draws (the card to a queue that takes PDF, a printer file that ends in
# .pdf). Without them it prints to devices, files and commands only.
merivand_control_list(Recommends CPACK_DEBIAN_PACKAGE_RECOMMENDS)
merivand_control_list(Suggests CPACK_DEBIAN_PACKAGE_SUGGESTS)

# The package is made the same, byte for byte, on any day: the times in its
# archives and of its files are those of SOURCE_DATE_EPOCH, by default the
# newest release's date in NEWS (the date debian/changelog's first entry
# gives the source package's build).
string(REPLACE "-" ";" MERIVAND_RELEASE_YMD "${MERIVAND_RELEASE_DATE}")
list(GET MERIVAND_RELEASE_YMD 0 y)
list(GET MERIVAND_RELEASE_YMD 1 m)
list(GET MERIVAND_RELEASE_YMD 2 d)
string(REGEX REPLACE "^0" "" m "${m}")
string(REGEX REPLACE "^0" "" d "${d}")
# Days since 1970-01-01 of a proleptic Gregorian date (the year taken from
# March on, so that the leap day comes last).
if(m LESS_EQUAL 2)
  math(EXPR y "${y} - 1")
  math(EXPR m "${m} + 9")
else()
  math(EXPR m "${m} - 3")
endif()
math(EXPR era "${y} / 400")
math(EXPR yoe "${y} - ${era} * 400")
math(EXPR doy "(153 * ${m} + 2) / 5 + ${d} - 1")
math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
math(EXPR MERIVAND_SOURCE_DATE_EPOCH "(${era} * 146097 + ${doe} - 719468) * 86400")
configure_file(${CMAKE_SOURCE_DIR}/packaging/cpack-options.cmake.in ${CMAKE_BINARY_DIR}/cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-options.cmake)
include(CPack)
