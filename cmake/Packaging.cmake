# Installation beyond the programs themselves (their rules sit beside their targets): the manual
# pages, the crashmail adapter's example settings, and the Debian package made from all of it with
# CPack (make deb).
include(GNUInstallDirs)

install(FILES
  ${CMAKE_SOURCE_DIR}/man/dvu.1
  ${CMAKE_SOURCE_DIR}/man/d_echo.1
  ${CMAKE_SOURCE_DIR}/man/torvanic.1
  ${CMAKE_SOURCE_DIR}/man/dcmail.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The adapter dcmail is a program (contrib/CMakeLists.txt); its example settings and its setup page
# go beside each other.
set(DRAVELON_CONTRIB_DIR ${CMAKE_INSTALL_DATADIR}/dravelon/contrib)
if(EXISTS ${CMAKE_SOURCE_DIR}/contrib/crashmail)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/contrib/crashmail
    DESTINATION ${DRAVELON_CONTRIB_DIR}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/CRASHMAIL.md)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/CRASHMAIL.md DESTINATION ${DRAVELON_CONTRIB_DIR}/crashmail)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dravelon-utils)

set(CPACK_PACKAGE_NAME dravelon-utils)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dravelon maintainers")
set(CPACK_PACKAGE_CONTACT "Dravelon maintainers <sysop@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dravelon BBS maintenance: dvu, d_echo, torvanic and dcmail")
set(CPACK_PACKAGE_DESCRIPTION
  "Three console programs that keep a Dravelon bulletin board in order, run from a shell or cron on the board's own data files: dvu (housekeeping of users, file listings, mail and bulletins), d_echo (echomail between the message bases and stored message directories) and torvanic (action compiler). Includes dcmail, the program that runs crashmail as d_echo's mail processor.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY dravelon)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crashmail")
set(CPACK_STRIP_FILES ON)
include(CPack)
