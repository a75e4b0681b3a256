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
# The documentation as installed (cmake/StageDocs.cmake): the pages above 4 KB compressed.
set(DRAVELON_STAGED_DOCS ${CMAKE_BINARY_DIR}/packaging/docs)
file(GLOB_RECURSE documentation_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/docs.stamp
                   COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DSTAGE=${DRAVELON_STAGED_DOCS} -DGZIP=${GZIP}
                           -P ${CMAKE_SOURCE_DIR}/cmake/StageDocs.cmake
                   COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/packaging/docs.stamp
                   DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${documentation_sources} ${CMAKE_SOURCE_DIR}/cmake/StageDocs.cmake
                   VERBATIM)
add_custom_target(compressed_documents ALL
                  DEPENDS ${compressed_pages} ${compressed_changelog} ${CMAKE_BINARY_DIR}/packaging/docs.stamp)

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
# programs' texts. Only the package carries it (its own component, which make install leaves out);
# the setup page of the adapter is docs/CRASHMAIL.md, installed once with the other pages.
file(READ ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides lintian_overrides)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/dravelon-utils CONTENT "${lintian_overrides}" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/dravelon-utils DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        COMPONENT lintian EXCLUDE_FROM_ALL)

# ---- Examples for running the nightly work: systemd units and a logrotate file. The units name
# the programs where this installation puts them (/usr/bin in the package, PREFIX/bin otherwise).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/contrib/systemd ${CMAKE_SOURCE_DIR}/contrib/logrotate
        DESTINATION ${DRAVELON_DOC_DIR}/examples
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB example_units CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/contrib/systemd/*.service)
foreach(unit ${example_units})
  get_filename_component(name ${unit} NAME)
  install(CODE "
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${DRAVELON_DOC_DIR}/examples/systemd/${name}\")
    file(READ \"\${unit}\" text)
    string(REPLACE \"ExecStart=/usr/bin/\" \"ExecStart=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\" text \"\${text}\")
    file(WRITE \"\${unit}\" \"\${text}\")")
endforeach()

# ---- Documentation: this README with the pages it points to (as staged above), the copyright
# and the change log.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${compressed_changelog} DESTINATION ${DRAVELON_DOC_DIR})
install(DIRECTORY ${DRAVELON_STAGED_DOCS}/ DESTINATION ${DRAVELON_DOC_DIR}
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
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crashmail, binkd")
set(CPACK_STRIP_FILES ON)
# Everything make install puts in place, and the lintian overrides.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};dravelon;ALL;/;${CMAKE_BINARY_DIR};dravelon;lintian;/")
# Reproducible: every file time is SOURCE_DATE_EPOCH, the time of the last commit unless the
# caller sets it (the change log's time outside a git tree), so two builds of one commit give
# the same bytes.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/CPackProjectConfig.cmake CONTENT [=[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "@CMAKE_SOURCE_DIR@" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "@CMAKE_SOURCE_DIR@/packaging/changelog" epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
]=] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
include(CPack)
