# Packs the game's generated data (every file of PEBBLOR_DATA_FILES, all under PEBBLOR_DATA_DIR)
# into <build>/Data.dat with pebblor-pack. Included after every tool folder, so the property is
# complete when it is read here.
if(PEBBLOR_PREBUILT_DATA)
  # Another build made the data (the top-level list links its Data.dat here): nothing to pack.
  add_custom_target(data_archive ALL)
  return()
endif()

get_property(data_files GLOBAL PROPERTY PEBBLOR_DATA_FILES)
set(data_archive_file ${CMAKE_BINARY_DIR}/Data.dat)
if(data_files)
  # The list of files to pack, so that nothing stale left in Data/ slips into the archive.
  set(data_list_file ${CMAKE_BINARY_DIR}/data_archive_files.txt)
  string(REPLACE ";" "\n" data_list_text "${data_files}")
  file(WRITE ${data_list_file}.in "${data_list_text}\n")
  configure_file(${data_list_file}.in ${data_list_file} COPYONLY)
  add_custom_command(
    OUTPUT ${data_archive_file}
    COMMAND pebblor-pack create --only ${data_list_file} ${data_archive_file} ${PEBBLOR_DATA_DIR}
    DEPENDS ${data_files} ${data_list_file} pebblor-pack
    COMMENT "Packing the game data into Data.dat"
    VERBATIM)
  add_custom_target(data_archive ALL DEPENDS ${data_archive_file})
else()
  add_custom_target(data_archive ALL)
endif()
add_dependencies(data_archive game_data)
