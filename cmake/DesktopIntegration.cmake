# What makes Plumora an installed desktop application: the program, its desktop entry, hicolor
# icons rendered from the one SVG drawing, and its AppStream metadata. Paths follow GNUInstallDirs.
include(GNUInstallDirs)

install(TARGETS plumora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop entry and AppStream metadata, both named after the application identifier (which is also
# the windows' class, so task bars match the windows to the entry).
set(PLUMORA_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/data/${PLUMORA_APP_ID}.desktop)
set(PLUMORA_METAINFO ${CMAKE_BINARY_DIR}/data/${PLUMORA_APP_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/data/desktop-entry.desktop.in ${PLUMORA_DESKTOP_ENTRY} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/metainfo.xml.in ${PLUMORA_METAINFO} @ONLY)
install(FILES ${PLUMORA_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PLUMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons: the SVG as the scalable icon, and a PNG per hicolor size rendered from it at build time.
set(PLUMORA_ICON_SVG ${CMAKE_SOURCE_DIR}/icons/app.plumora.Plumora.svg)
set(PLUMORA_ICON_SIZES 16 24 32 48 64 128 256 512)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(PLUMORA_ICON_PNGS)
foreach(size IN LISTS PLUMORA_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/${PLUMORA_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${png}
            ${PLUMORA_ICON_SVG}
    DEPENDS ${PLUMORA_ICON_SVG}
    COMMENT "Rendering the ${size} × ${size} icon"
    VERBATIM)
  list(APPEND PLUMORA_ICON_PNGS ${png})
endforeach()
add_custom_target(plumora_icons ALL DEPENDS ${PLUMORA_ICON_PNGS})
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PLUMORA_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${PLUMORA_APP_ID}.svg)
