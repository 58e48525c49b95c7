# Installing arv and building its Debian package (cpack -G DEB; scripts/package.sh).
#
#   bin/arv                                   the command-line tool
#   libexec/arv/setup, libexec/arv/arv-runner  what make-installer copies; arv finds them in ../libexec/arv
#   share/man/man1/arv.1.gz                   made from arv's own help (help2man)
#   share/bash-completion/completions/arv
include(GNUInstallDirs)

install(TARGETS arv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS arv_runner RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/arv)
if(TARGET setup)
  install(TARGETS setup RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/arv)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/arv.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME arv)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP)
  set(ARV_MANPAGE ${CMAKE_BINARY_DIR}/packaging/arv.1.gz)
  add_custom_command(
    OUTPUT ${ARV_MANPAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/manpage.sh $<TARGET_FILE:arv> ${CMAKE_BINARY_DIR}/packaging/arv.1
    COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/arv.1
    DEPENDS arv ${CMAKE_CURRENT_LIST_DIR}/manpage.sh ${CMAKE_CURRENT_LIST_DIR}/arv.h2m
    COMMENT "Writing arv's manual page")
  add_custom_target(arv_manpage ALL DEPENDS ${ARV_MANPAGE})
  install(FILES ${ARV_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man or gzip missing: arv is installed without its manual page")
endif()

set(CPACK_PACKAGE_NAME arv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small graphical installer and its archive tool")
set(CPACK_PACKAGE_DESCRIPTION
    "arv packs files into installer archives, lists, tests and extracts them, and lays out installers: a\n"
    "folder with the graphical installer setup and everything it needs, or one self-contained file.")
set(CPACK_PACKAGE_CONTACT "arv maintainers <arv@localhost>")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries arv and setup link are found by dpkg-shlibdeps; what they run
# or load by name is listed: make-installer strips, reads, patches and finds
# dependencies with binutils, patchelf and ldd (libc-bin), and copies Qt's xcb
# plugin, which setup itself also loads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "binutils, patchelf, libc-bin, qt6-qpa-plugins")
# The completion script is loaded by bash-completion, which a minimal system lacks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
include(CPack)
