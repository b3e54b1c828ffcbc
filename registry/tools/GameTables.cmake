# The game list and the scan-type table are kept as data files under
# registry/data/; a host tool turns them into C++ initialisers at build time,
# which registry/GameTable.cpp includes as "registry/GameTableData.inc" (from
# the generated include folder of zentrova_core).
#
# Included from the top-level CMakeLists.txt after the registry layer is
# defined, so the custom command lives in the same directory as the library
# that uses its output.

add_executable(zentrova_generate_game_tables ${CMAKE_CURRENT_LIST_DIR}/GenerateGameTables.cpp)
# A build tool: it takes the warnings but not the directory-wide sanitizer or
# fuzzer instrumentation, which would only slow the build down.
set_property(TARGET zentrova_generate_game_tables PROPERTY COMPILE_OPTIONS ${ZENTROVA_WARNINGS})
set_property(TARGET zentrova_generate_game_tables PROPERTY LINK_OPTIONS "")

set(ZENTROVA_GAME_DATA_DIR ${CMAKE_SOURCE_DIR}/registry/data)
set(ZENTROVA_GAME_TABLES_INC ${CMAKE_BINARY_DIR}/generated/registry/GameTableData.inc)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/registry)
add_custom_command(
  OUTPUT ${ZENTROVA_GAME_TABLES_INC}
  COMMAND zentrova_generate_game_tables ${ZENTROVA_GAME_DATA_DIR}/games.txt
          ${ZENTROVA_GAME_DATA_DIR}/scan_types.txt ${ZENTROVA_GAME_TABLES_INC}
  DEPENDS zentrova_generate_game_tables ${ZENTROVA_GAME_DATA_DIR}/games.txt ${ZENTROVA_GAME_DATA_DIR}/scan_types.txt
  COMMENT "Generating the game and scan-type tables"
  VERBATIM)
# Listing the generated file as a source makes every compile of the library
# wait for it; GameTable.cpp's dependency on it is tracked by the compiler.
target_sources(zentrova_layer_registry PRIVATE ${ZENTROVA_GAME_TABLES_INC})
