# Where `cmake --install` puts Scanlet: the programs, the report definitions, the help, the desktop
# entry, the AppStream metainfo, the icon and the watcher's systemd user unit, in the places a
# Linux desktop looks for them.
set(SCANLET_DATA_DIR ${CMAKE_INSTALL_DATADIR}/scanlet)

foreach(program scanlet scanlet-cli scanlet-db scanlet-report cs1504-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(EXISTS ${PROJECT_SOURCE_DIR}/share/reports)
  install(DIRECTORY share/reports/ DESTINATION ${SCANLET_DATA_DIR}/reports)
endif()

# The help: its HTML pages, and the compiled scanlet.chm when chmcmd (Debian package fp-utils) is
# there to build it; the plain build never needs it.
set(SCANLET_HELP_SOURCES index.html getting-started.html commands.html extract.html cradle.html results.html database.html
    reports.html troubleshooting.html style.css scanlet.hhp toc.hhc index.hhk)
list(TRANSFORM SCANLET_HELP_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/share/help/ OUTPUT_VARIABLE help_sources)
install(FILES ${help_sources} DESTINATION ${SCANLET_DATA_DIR}/help)

find_program(SCANLET_CHMCMD chmcmd)
set(help_build_dir ${PROJECT_BINARY_DIR}/help)
set(SCANLET_HELP_FILE ${help_build_dir}/scanlet.chm)
if(SCANLET_CHMCMD)
  # chmcmd writes beside the project file, so it compiles a copy in the build tree. The folder is
  # made by the command itself: not every generator creates a WORKING_DIRECTORY.
  add_custom_command(OUTPUT ${SCANLET_HELP_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${help_build_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${help_sources} ${help_build_dir}/
    COMMAND ${CMAKE_COMMAND} -E chdir ${help_build_dir} ${SCANLET_CHMCMD} --verbosity 0 scanlet.hhp
            > ${help_build_dir}/chmcmd.log 2>&1
    DEPENDS ${help_sources}
    COMMENT "Compiling the help scanlet.chm")
  add_custom_target(scanlet_help ALL DEPENDS ${SCANLET_HELP_FILE})
  install(FILES ${SCANLET_HELP_FILE} DESTINATION ${SCANLET_DATA_DIR}/help)
else()
  message(STATUS "chmcmd not found (Debian package fp-utils): scanlet.chm is not built; "
                 "the help is installed as HTML alone. Install fp-utils and configure again to build it.")
endif()

install(FILES share/desktop/${SCANLET_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metainfo names the same web address and version as the About box.
set(SCANLET_METAINFO ${PROJECT_BINARY_DIR}/${SCANLET_APP_ID}.metainfo.xml)
configure_file(share/desktop/${SCANLET_APP_ID}.metainfo.xml.in ${SCANLET_METAINFO} @ONLY)
install(FILES ${SCANLET_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES share/desktop/${SCANLET_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES share/demo/sample-barcodes.txt DESTINATION ${SCANLET_DATA_DIR}/demo)
# The watcher as a systemd user unit, where systemd looks for units of packages.
install(FILES share/systemd/scanlet-watch.service DESTINATION lib/systemd/user)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/scanlet)
