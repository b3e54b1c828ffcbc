# Build step: refuses an include of a higher layer's header from a lower
# layer (see LayerTable.cmake). Run in script mode:
#   cmake -DROOT=<source root> -DSTAMP=<file to touch> -P CheckLayers.cmake
# Every project header included with "dir/Name.h" is looked up in the layer
# table; headers outside the layers (generated tables, system headers) are
# not checked. The runtime library may include only itself.

include(${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake)

set(rank 0)
foreach(layer ${ZENTROVA_LAYERS})
  set(rank_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

set(dirs core platform file package picture codecs formats registry output runtime)
set(files)
foreach(dir ${dirs})
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  list(APPEND files ${found})
endforeach()
list(FILTER files EXCLUDE REGEX "^registry/tools/")

set(violations)
foreach(path ${files})
  zentrova_layer_of(${path} layer)
  if(layer STREQUAL "")
    continue()
  endif()
  file(STRINGS ${ROOT}/${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT EXISTS ${ROOT}/${header})
      continue()
    endif()
    zentrova_layer_of(${header} header_layer)
    if(header_layer STREQUAL "")
      continue()
    endif()
    set(allowed FALSE)
    if(layer STREQUAL "runtime")
      if(header_layer STREQUAL "runtime")
        set(allowed TRUE)
      endif()
    elseif(NOT header_layer STREQUAL "runtime" AND rank_${header_layer} LESS_EQUAL rank_${layer})
      set(allowed TRUE)
    elseif(header_layer STREQUAL "runtime" AND path MATCHES "^formats/")
      # The families that load the runtime library use its interface header.
      set(allowed TRUE)
    endif()
    if(NOT allowed)
      list(APPEND violations "${path} (layer ${layer}) includes ${header} (layer ${header_layer})")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "wrong-way includes: a layer may include only its own and lower layers "
                      "(cmake/LayerTable.cmake):\n  ${text}")
endif()
file(TOUCH ${STAMP})
