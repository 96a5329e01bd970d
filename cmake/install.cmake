# Installing the player like any program: the program in bin/, its generated
# data in share/retrace/data/, the manual page, bash completion, a desktop
# entry with its icon and the documentation; and a Debian package of it all.
include(GNUInstallDirs)

set(RETRACE_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/retrace/data)
# The installed program looks for its data relative to its own directory, so
# the same binary serves any prefix (and a staging directory in the tests).
file(RELATIVE_PATH data_from_bin ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${RETRACE_INSTALL_DATA})
target_compile_definitions(retrace PRIVATE RETRACE_INSTALLED_DATA_DIR="${data_from_bin}")

# The manual page and the completion are made from the program's own --help,
# so they list exactly the options it takes.
set(RETRACE_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
add_custom_command(
  OUTPUT ${RETRACE_DOC_DIR}/retrace.1 ${RETRACE_DOC_DIR}/retrace.1.gz ${RETRACE_DOC_DIR}/retrace.bash
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:retrace> -DOUT=${RETRACE_DOC_DIR}
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/dist/retrace.1.in -DVERSION=${PROJECT_VERSION}
          -P ${PROJECT_SOURCE_DIR}/cmake/helpdoc.cmake
  DEPENDS retrace ${PROJECT_SOURCE_DIR}/cmake/helpdoc.cmake ${PROJECT_SOURCE_DIR}/dist/retrace.1.in
  COMMENT "Manual page and bash completion from retrace --help")
add_custom_target(retrace_doc ALL DEPENDS ${RETRACE_DOC_DIR}/retrace.1 ${RETRACE_DOC_DIR}/retrace.bash)

install(TARGETS retrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${RETRACE_DATA_DIR}/ DESTINATION ${RETRACE_INSTALL_DATA})
install(FILES ${RETRACE_DOC_DIR}/retrace.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${RETRACE_DOC_DIR}/retrace.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME retrace)
install(FILES dist/retrace.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/retrace.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME retrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "retrace developers <retrace@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time demo played by a software 3D board, in step with its music")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A re-creation of a late-1990s real-time demo: eight scenes drawn by a\nsoftware 3D board in step with a tracker module. It plays in a window or\nfull screen, and exports the show as a video file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # retrace_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # dependencies from the linked libraries, by dpkg-shlibdeps
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/build)
include(CPack)
