# Packs the game's generated data (every file of PEBBLOR_DATA_FILES, all under PEBBLOR_DATA_DIR)
# into <build>/Data.dat with pebblor-pack. Included after every tool folder, so the property is
# complete when it is read here.
# The archive benchmark compares the unpacker and the packer with zlib, LZ4 and zstd, which are linked
# into the benchmark program only. The benchmark target is made further down the top-level list,
# so the link is added when that list has been read.
function(pebblor_link_archive_bench_peers)
  if(TARGET pebblor_bench)
    pkg_check_modules(ARCHIVE_BENCH_PEERS QUIET IMPORTED_TARGET zlib liblz4 libzstd)
    if(ARCHIVE_BENCH_PEERS_FOUND)
      target_link_libraries(pebblor_bench PRIVATE PkgConfig::ARCHIVE_BENCH_PEERS)
      target_compile_definitions(pebblor_bench PRIVATE PEBBLOR_BENCH_PEERS)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pebblor_link_archive_bench_peers)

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
