# Installation by the platform's conventions: the program, its data archive, a desktop entry,
# hicolor icons, AppStream metainfo, a manual page and the documents. Nothing installed refers to
# the build folder: the game finds its data relative to its own executable (the path from
# CMAKE_INSTALL_BINDIR to CMAKE_INSTALL_DATADIR/pebblor, worked out here, so that the
# installation stays relocatable), and the program carries no path of the source or build folder
# (no RPATH, debugging paths written relative).
# The documents go to share/doc/pebblor (the package's name), not the project's capitalised one.
set(CMAKE_INSTALL_DOCDIR "share/doc/pebblor" CACHE PATH "Documentation (README, LICENSE)")
include(GNUInstallDirs)
set(CMAKE_SKIP_INSTALL_RPATH ON)
file(RELATIVE_PATH PEBBLOR_DATA_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/pebblor)
if(IS_ABSOLUTE "${PEBBLOR_DATA_FROM_PROGRAM}" OR PEBBLOR_DATA_FROM_PROGRAM STREQUAL "")
  message(FATAL_ERROR "the data folder ${CMAKE_INSTALL_FULL_DATADIR}/pebblor cannot be reached from ${CMAKE_INSTALL_FULL_BINDIR} by a relative path")
endif()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/shell/game_folder.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS PEBBLOR_DATA_FROM_PROGRAM="${PEBBLOR_DATA_FROM_PROGRAM}")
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
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
# The metainfo's release entry carries the project's version.
configure_file(${CMAKE_SOURCE_DIR}/packaging/org.pebblor.Pebblor.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/org.pebblor.Pebblor.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/org.pebblor.Pebblor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
# The manual page names the installed files, so it is written when installing, with the prefix
# that the installation uses (`cmake --install --prefix` may differ from the configured one).
install(CODE "
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(PEBBLOR_DATADIR ${CMAKE_INSTALL_DATADIR})
  set(PEBBLOR_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  foreach(folder PEBBLOR_DATADIR PEBBLOR_DOCDIR)
    if(NOT IS_ABSOLUTE \"\${\${folder}}\")
      set(\${folder} \"\${CMAKE_INSTALL_PREFIX}/\${\${folder}}\")
    endif()
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/pebblor.6.in ${CMAKE_BINARY_DIR}/pebblor.6 @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/pebblor.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(size 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/org.pebblor.Pebblor.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
