# What `cmake --install` puts under CMAKE_INSTALL_PREFIX: the programs, and with the window its desktop
# entry, MIME type, icons and AppStream metadata; manual pages, bash completion and the documentation.

set(DRAVIK_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(DRAVIK_GENERATED ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${DRAVIK_GENERATED})

find_program(DRAVIK_SCDOC scdoc)
find_program(DRAVIK_RSVG_CONVERT rsvg-convert)
find_program(DRAVIK_GZIP gzip)

# The manual pages carry the date of the newest changelog entry, not of the build.
execute_process(COMMAND dpkg-parsechangelog -l ${DRAVIK_PACKAGING}/changelog -STimestamp
                OUTPUT_VARIABLE DRAVIK_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DRAVIK_PACKAGING}/changelog)
set(DRAVIK_SCDOC_ENV "")
if(DRAVIK_RELEASE_EPOCH)
  set(DRAVIK_SCDOC_ENV ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DRAVIK_RELEASE_EPOCH})
endif()

# Debian wants compressed manual pages and changelogs, without a time stamp in the gzip header.
function(dravik_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${DRAVIK_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}")
endfunction()

install(TARGETS dravik-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, from scdoc sources that carry the project's version.
set(DRAVIK_MAN_PAGES dravik-cli)
if(DRAVIK_GUI)
  list(APPEND DRAVIK_MAN_PAGES dravik)
endif()
set(DRAVIK_GENERATED_FILES "")
if(DRAVIK_SCDOC AND DRAVIK_GZIP)
  foreach(page IN LISTS DRAVIK_MAN_PAGES)
    configure_file(${DRAVIK_PACKAGING}/${page}.1.scd ${DRAVIK_GENERATED}/${page}.1.scd @ONLY)
    add_custom_command(OUTPUT ${DRAVIK_GENERATED}/${page}.1
      COMMAND ${DRAVIK_SCDOC_ENV} ${DRAVIK_SCDOC} < ${DRAVIK_GENERATED}/${page}.1.scd > ${DRAVIK_GENERATED}/${page}.1
      DEPENDS ${DRAVIK_GENERATED}/${page}.1.scd
      COMMENT "Writing the manual page ${page}(1)")
    dravik_gzip(${DRAVIK_GENERATED}/${page}.1 ${DRAVIK_GENERATED}/${page}.1.gz)
    list(APPEND DRAVIK_GENERATED_FILES ${DRAVIK_GENERATED}/${page}.1 ${DRAVIK_GENERATED}/${page}.1.gz)
    install(FILES ${DRAVIK_GENERATED}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(WARNING "scdoc or gzip not found: the manual pages are not built (apt-get install scdoc)")
endif()

install(FILES ${DRAVIK_PACKAGING}/bash-completion/dravik-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(DRAVIK_GUI)
  install(TARGETS dravik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${DRAVIK_PACKAGING}/bash-completion/dravik
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${DRAVIK_PACKAGING}/dravik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The same file, byte for byte, that the window writes into the user's data folder.
  install(FILES ${DRAVIK_PACKAGING}/dravik-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME dravik.xml)
  install(FILES ${DRAVIK_PACKAGING}/org.dravik.Dravik.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${DRAVIK_PACKAGING}/dravik.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  if(DRAVIK_RSVG_CONVERT)
    foreach(size 48 256)
      set(png ${DRAVIK_GENERATED}/icon-${size}/dravik.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DRAVIK_GENERATED}/icon-${size}
        COMMAND ${DRAVIK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${DRAVIK_PACKAGING}/dravik.svg
        DEPENDS ${DRAVIK_PACKAGING}/dravik.svg
        COMMENT "Drawing the ${size}-pixel icon")
      list(APPEND DRAVIK_GENERATED_FILES ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  else()
    message(WARNING "rsvg-convert not found: the PNG icons are not built (apt-get install librsvg2-bin)")
  endif()
endif()

# Documentation: the README, a sample disk, the changelog and the copyright notice.
if(DRAVIK_GZIP)
  dravik_gzip(${DRAVIK_PACKAGING}/changelog ${DRAVIK_GENERATED}/changelog.gz)
  list(APPEND DRAVIK_GENERATED_FILES ${DRAVIK_GENERATED}/changelog.gz)
  install(FILES ${DRAVIK_GENERATED}/changelog.gz DESTINATION ${DRAVIK_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${DRAVIK_PACKAGING}/copyright DESTINATION ${DRAVIK_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/samples/sample.img DESTINATION ${DRAVIK_DOCDIR}/examples)

add_custom_target(dravik_install_files ALL DEPENDS ${DRAVIK_GENERATED_FILES})
