# The installed tree under a prefix (a per-user install uses ~/.local):
#   lib/drovika-merchant/          the program's own tree, which the updater swaps as a whole
#     drovika-merchant             the executable
#     tree.json                    {"version": ...}: marks an installed tree
#     package-managed              only in the Debian package's tree: the updater leaves it alone
#   bin/drovika-merchant           symbolic link into the tree
#   share/applications/com.drovika.merchant.desktop.desktop
#   share/icons/hicolor/{32x32,128x128,256x256,scalable}/apps/com.drovika.merchant.desktop.*
#   share/metainfo/com.drovika.merchant.desktop.metainfo.xml
set(DROVIKA_APP_ID com.drovika.merchant.desktop)
set(DROVIKA_TREE_DIR lib/drovika-merchant)
set(DROVIKA_RELEASE_DATE 2026-12-16)
set(DROVIKA_INSTALL_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/install)
set(DROVIKA_INSTALL_STAGE ${CMAKE_CURRENT_BINARY_DIR}/install)

set(DROVIKA_PROGRAM_VERSION ${PROJECT_VERSION})
# Staged apart from the built executable: beside it, tree.json would make the build folder pass
# for an installed tree, and the program run from it would look for updates to install there.
configure_file(${DROVIKA_INSTALL_SOURCE}/tree.json.in ${DROVIKA_INSTALL_STAGE}/tree.json @ONLY)
file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/tree.json)
configure_file(${DROVIKA_INSTALL_SOURCE}/metainfo.xml.in
               ${DROVIKA_INSTALL_STAGE}/${DROVIKA_APP_ID}.metainfo.xml @ONLY)
file(CREATE_LINK ../${DROVIKA_TREE_DIR}/drovika-merchant ${DROVIKA_INSTALL_STAGE}/drovika-merchant
     SYMBOLIC)

install(TARGETS drovika-merchant RUNTIME DESTINATION ${DROVIKA_TREE_DIR})
install(FILES ${DROVIKA_INSTALL_STAGE}/tree.json DESTINATION ${DROVIKA_TREE_DIR})
install(FILES ${DROVIKA_INSTALL_STAGE}/drovika-merchant DESTINATION bin)
install(FILES ${DROVIKA_INSTALL_STAGE}/${DROVIKA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/${file}
          DESTINATION share/icons/hicolor/${size}/apps RENAME ${DROVIKA_APP_ID}.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icons/source/icon.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME ${DROVIKA_APP_ID}.svg)

# The desktop entry names the launcher by its absolute path, which is known only when
# installing (cmake --install --prefix, or the package's /usr).
install(CODE "
  set(launcher \"\${CMAKE_INSTALL_PREFIX}/bin/drovika-merchant\")
  if(launcher MATCHES \"[\\\"`$\\\\\\\\]\")
    message(FATAL_ERROR \"the install prefix must not hold quotes, backquotes, dollars or backslashes\")
  endif()
  set(DROVIKA_INSTALLED_LAUNCHER \"\${launcher}\")
  configure_file(\"${DROVIKA_INSTALL_SOURCE}/desktop-entry.in\"
                 \"${DROVIKA_INSTALL_STAGE}/${DROVIKA_APP_ID}.desktop\" @ONLY)
  file(INSTALL \"${DROVIKA_INSTALL_STAGE}/${DROVIKA_APP_ID}.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
")
