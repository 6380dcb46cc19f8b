# Installation by the platform's conventions: the program, its data archive, a desktop entry,
# hicolor icons and AppStream metainfo. Nothing installed refers to the build folder: the game
# finds its data relative to its own executable (../share/pebblor), and the program carries no
# path of the source or build folder (no RPATH, debugging paths written relative).
include(GNUInstallDirs)
set(CMAKE_SKIP_INSTALL_RPATH ON)
foreach(target pebblor_core pebblor)
  target_compile_options(${target} PRIVATE
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=" "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
endforeach()

install(TARGETS pebblor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A build that borrows another build's data links Data.dat: install the file, not the link.
set(installed_data_archive ${CMAKE_BINARY_DIR}/Data.dat)
if(PEBBLOR_PREBUILT_DATA)
  set(installed_data_archive ${PEBBLOR_PREBUILT_DATA}/Data.dat)
endif()
install(FILES ${installed_data_archive} DESTINATION ${CMAKE_INSTALL_DATADIR}/pebblor)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.pebblor.Pebblor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.pebblor.Pebblor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/org.pebblor.Pebblor.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
