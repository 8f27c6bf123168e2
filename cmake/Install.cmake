# Where `cmake --install` puts Scanlet: the programs, their manual pages and bash completion, the
# report definitions, the help, the desktop entry, the AppStream metainfo, the icons, the
# watcher's systemd user unit and the optional udev rule, in the places a Linux desktop looks
# for them.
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
# The pages are installed; the project, contents and index files (.hhp, .hhc, .hhk) only feed chmcmd.
set(SCANLET_HELP_PAGES index.html getting-started.html commands.html extract.html cradle.html results.html database.html
    reports.html troubleshooting.html style.css)
list(TRANSFORM SCANLET_HELP_PAGES PREPEND ${PROJECT_SOURCE_DIR}/share/help/ OUTPUT_VARIABLE help_pages)
install(FILES ${help_pages} DESTINATION ${SCANLET_DATA_DIR}/help)
set(help_sources ${help_pages})
foreach(file scanlet.hhp toc.hhc index.hhk)
  list(APPEND help_sources ${PROJECT_SOURCE_DIR}/share/help/${file})
endforeach()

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
# PNG icons beside the SVG, drawn with rsvg-convert (Debian package librsvg2-bin): the two small
# sizes from drawings of their own on their pixel grid, the others from the scalable icon.
find_program(SCANLET_RSVG_CONVERT rsvg-convert)
set(SCANLET_ICON_SIZES 16 32 48 64 128)
if(SCANLET_RSVG_CONVERT)
  set(icons)
  foreach(size ${SCANLET_ICON_SIZES})
    set(drawing ${PROJECT_SOURCE_DIR}/share/icons/scanlet-${size}.svg)
    if(NOT EXISTS ${drawing})
      set(drawing ${PROJECT_SOURCE_DIR}/share/desktop/${SCANLET_APP_ID}.svg)
    endif()
    set(icon ${PROJECT_BINARY_DIR}/icons/${size}/${SCANLET_APP_ID}.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
      COMMAND ${SCANLET_RSVG_CONVERT} --width ${size} --height ${size} --output ${icon} ${drawing}
      DEPENDS ${drawing}
      COMMENT "Drawing the ${size} pixel icon"
      VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(scanlet_icons ALL DEPENDS ${icons})
else()
  message(STATUS "rsvg-convert not found (Debian package librsvg2-bin): only the scalable icon is installed. "
                 "Install librsvg2-bin and configure again for the PNG icons.")
endif()
install(FILES share/demo/sample-barcodes.txt DESTINATION ${SCANLET_DATA_DIR}/demo)
# The watcher as a systemd user unit, where systemd looks for units of packages.
install(FILES share/systemd/scanlet-watch.service "share/systemd/scanlet-watch@.service"
        DESTINATION lib/systemd/user)
# The package's name, not the project's: Debian looks for the copyright file there.
set(SCANLET_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/scanlet)
install(FILES README.md DESTINATION ${SCANLET_DOC_DIR})

# The manual pages, from their scdoc sources (Debian package scdoc), compressed as Debian keeps them.
set(SCANLET_MAN_PAGES scanlet scanlet-cli scanlet-db scanlet-report cs1504-sim)
set(SCANLET_MAN_DIR ${PROJECT_BINARY_DIR}/man)
find_program(SCANLET_SCDOC scdoc)
if(SCANLET_SCDOC)
  set(man_pages)
  foreach(page ${SCANLET_MAN_PAGES})
    set(source ${PROJECT_SOURCE_DIR}/share/man/${page}.1.scd)
    set(output ${SCANLET_MAN_DIR}/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${SCANLET_MAN_DIR}
      COMMAND sh -c [["$1" <"$2" >"$3.roff" && gzip -9n <"$3.roff" >"$3" && rm "$3.roff"]]
              sh ${SCANLET_SCDOC} ${source} ${output}
      DEPENDS ${source}
      COMMENT "Writing the manual page ${page}(1)"
      VERBATIM)
    list(APPEND man_pages ${output})
  endforeach()
  add_custom_target(scanlet_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found (Debian package scdoc): the manual pages are not built. "
                 "Install scdoc and configure again to build them.")
endif()

# One completion file serves all five programs; bash-completion looks a completion up by the
# command's name, so it goes in under each.
set(SCANLET_COMPLETION ${PROJECT_BINARY_DIR}/completion/scanlet.bash)
file(REAL_PATH ${PROJECT_BINARY_DIR} SCANLET_BUILD_TREE_REAL)
configure_file(share/completion/scanlet.bash.in ${SCANLET_COMPLETION} @ONLY)
foreach(program ${SCANLET_MAN_PAGES})
  install(FILES ${SCANLET_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()

# Not in effect as installed: it touches every adapter of the kind it is given (see its comments).
install(FILES share/udev/60-scanlet-cradle.rules DESTINATION ${SCANLET_DATA_DIR}/udev)
