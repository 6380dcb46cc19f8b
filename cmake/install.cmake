# Installation by the platform's conventions: the program, its data archive, a desktop entry,
# hicolor icons and AppStream metainfo. Nothing installed refers to the build folder: the game
# finds its data relative to its own executable (../share/pebblor).
include(GNUInstallDirs)
install(TARGETS pebblor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/Data.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/pebblor)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.pebblor.Pebblor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.pebblor.Pebblor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/org.pebblor.Pebblor.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps OPTIONAL)
endforeach()
