# The layers of the core library, lowest first. Each layer is a list of path
# patterns (regular expressions on the path relative to the source root; the
# first layer whose pattern matches a file owns it). A file may include
# headers of its own layer and of the layers listed before it, never of a
# layer after it: CheckLayers.cmake refuses such an include as a build step.
#
# runtime  the game runtime library; links and includes nothing of ours
# core     byte reading, checked arithmetic and limits, failure details
# platform the only code that talks to the operating system
# file     the abstract file with disk, memory and ranged files
# package  package readers, shared decompressors, extraction, relayout
# picture  the picture model: sources, frames, codec lookups, import rules
# codecs   standalone image decoders and the image writers
# sources  generic picture sources over packages and standard images
# formats  the game families: their readers, sources and codecs
# registry the creator and codec tables, game table, folder scan, holder
# output   export commands, batch jobs, naming
#
# Fronts (cli/, app/, ui/), tests, fuzz targets, benchmarks and build tools
# sit above every layer.

set(ZENTROVA_LAYERS runtime core platform file package picture codecs sources formats registry output)

set(ZENTROVA_LAYER_runtime "^runtime/")
set(ZENTROVA_LAYER_core "^core/")
set(ZENTROVA_LAYER_platform "^platform/")
set(ZENTROVA_LAYER_file "^file/")
set(ZENTROVA_LAYER_sources "^package/PackageFilePic" "^codecs/PicFormat")
set(ZENTROVA_LAYER_package "^package/")
set(ZENTROVA_LAYER_picture "^picture/")
set(ZENTROVA_LAYER_codecs "^codecs/" "^output/(Bmp|Jpeg|Png|Shp)Encoder\\." "^output/EncoderSupport\\."
    "^output/MngWriter\\.")
set(ZENTROVA_LAYER_formats "^formats/")
set(ZENTROVA_LAYER_registry "^registry/")
set(ZENTROVA_LAYER_output "^output/")

# Layers in the order their patterns are tried: the narrower patterns of a
# layer that shares a folder with another come first.
set(ZENTROVA_LAYER_MATCH_ORDER runtime core platform file sources package picture codecs formats registry output)

# zentrova_layer_of(<relative path> <out var>): the layer owning a file, or
# an empty string for files outside the layers.
function(zentrova_layer_of path out)
  foreach(layer ${ZENTROVA_LAYER_MATCH_ORDER})
    foreach(pattern ${ZENTROVA_LAYER_${layer}})
      if(path MATCHES "${pattern}")
        set(${out} ${layer} PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
