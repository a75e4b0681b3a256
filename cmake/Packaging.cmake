# Installation beyond the programs themselves (their rules sit beside their targets): the manual
# pages, the documentation, the crashmail adapter, the systemd and logrotate examples, and the
# Debian package made from all of it with CPack (make deb), built with the distribution's
# hardening flags.
include(GNUInstallDirs)

set(DRAVELON_MAINTAINER "Dravelon maintainers <maintainers@dravelon.example>" CACHE STRING
    "Maintainer of the Debian package, \"Name <address>\"; set the real address for a release")
set(DRAVELON_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/dravelon-utils)

# ---- The distribution's hardening flags (dpkg-buildflags: fortify, stack protector, relro and
# bindnow) for the programs and the libraries they are made of. Sanitizer and debug builds keep
# their own flags: fortify needs optimisation and gets in the sanitizers' way.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
option(DRAVELON_DISTRIBUTION_FLAGS "Build the programs with the flags of dpkg-buildflags" ON)
if(DPKG_BUILDFLAGS AND DRAVELON_DISTRIBUTION_FLAGS AND NOT DRAVELON_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The optimisation and debug levels stay those of the build type.
    list(FILTER flags EXCLUDE REGEX "^-O[0-9sgz]?$|^-g[0-9]*$")
    set(DISTRIBUTION_${kind} ${flags})
  endforeach()
  set(shipped_folders platform common utilities echomail actions contrib dvcheck)
  foreach(folder ${shipped_folders})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
      continue()
    endif()
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE" OR type STREQUAL "OBJECT_LIBRARY")
        target_compile_options(${target} PRIVATE ${DISTRIBUTION_CPPFLAGS} ${DISTRIBUTION_CXXFLAGS})
      endif()
      if(type STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE ${DISTRIBUTION_LDFLAGS})
      endif()
    endforeach()
  endforeach()
endif()

# The compiler's ident strings in .comment are of no use in an installed program: removed from
# each installed program after its own install rule (these rules run after those of the folders).
if(CMAKE_OBJCOPY)
  foreach(program dvu d_echo torvanic dcmail dvcheck)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")")
  endforeach()
endif()

# ---- Manual pages, compressed as Debian installs them: every page of man/ (one per program).
find_program(GZIP gzip REQUIRED)
file(GLOB manual_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1)
set(compressed_pages)
foreach(page ${manual_pages})
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${GZIP} ${page} ${compressed}
                     DEPENDS ${page} VERBATIM)
  list(APPEND compressed_pages ${compressed})
endforeach()

# The package's change log, compressed likewise.
set(compressed_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${compressed_changelog}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${GZIP} ${CMAKE_SOURCE_DIR}/packaging/changelog
                           ${compressed_changelog}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(compressed_documents ALL DEPENDS ${compressed_pages} ${compressed_changelog})

install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# ---- The crashmail adapter dcmail is a program (contrib/CMakeLists.txt); its example settings
# and its setup page go beside each other.
set(DRAVELON_CONTRIB_DIR ${CMAKE_INSTALL_DATADIR}/dravelon/contrib)
if(EXISTS ${CMAKE_SOURCE_DIR}/contrib/crashmail)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/contrib/crashmail
    DESTINATION ${DRAVELON_CONTRIB_DIR}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
# What lintian is told it may leave out: the board's own spellings, kept word for word in the
# programs' texts.
file(READ ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides lintian_overrides)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/dravelon-utils CONTENT "${lintian_overrides}" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/dravelon-utils DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/CRASHMAIL.md)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/CRASHMAIL.md DESTINATION ${DRAVELON_CONTRIB_DIR}/crashmail)
endif()

# ---- Examples for running the nightly work: systemd units and a logrotate file.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/contrib/systemd ${CMAKE_SOURCE_DIR}/contrib/logrotate
        DESTINATION ${DRAVELON_DOC_DIR}/examples
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# ---- Documentation: this README with the pages it points to, the copyright and the change log.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${DRAVELON_DOC_DIR})
install(FILES ${compressed_changelog} DESTINATION ${DRAVELON_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${DRAVELON_DOC_DIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# ---- The Debian package.
set(CPACK_PACKAGE_NAME dravelon-utils)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Dravelon maintainers")
set(CPACK_PACKAGE_CONTACT "${DRAVELON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DRAVELON_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dravelon BBS maintenance: dvu, d_echo, torvanic and dcmail")
# Lines of the long description stay within 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Three console programs that keep a Dravelon bulletin board in order, run
from a shell or cron on the board's own data files: dvu (housekeeping of
users, file listings, mail and bulletins), d_echo (echomail between the
message bases and stored message directories) and torvanic (action
compiler). Includes dcmail, the adapter that runs crashmail as d_echo's
mail processor.")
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
