# The include graph between the folders under src/ follows the layer table below; this script fails on any
# `#include "area/…"` that the table does not allow, and on an include cycle between areas.
#
#   cmake -DROOT=<src folder> -P CheckLayers.cmake
#
# An area is a library's folder. Each area names the areas directly below it; it may include any area reachable
# downwards from those. A new folder under src/ must be given a row here before it can include anything.

# area=dir1|dir2 (folders under src/ that belong to the area, the longest match wins)
set(area_folders
  "store=model/store"
  "model=model"
  "render/visual=render/visual"
  "render/video=render/video"
  "backend=backend"
  "ai=ai"
  "ai/website=ai/website"
  "assistant=assistant"
  "platforms=publishing/platforms"
  "publishing=publishing"
  "cloud=publishing/cloud"
  "server=server"
  "ui=ui"
  "app=app"
)

# area=directly below (|-separated). The ui folders form one layer: each ui/<name> may use the others and
# everything under ui; the cycle check below keeps them from depending on each other both ways.
set(core_areas "store|model|render/visual|render/video|backend|ai|ai/website|assistant|platforms|publishing|cloud")
set(area_below
  "store="
  "model=store"
  "render/visual=model"
  "render/video=render/visual"
  "backend=model"
  "ai=backend|render/visual"
  "ai/website=ai"
  "assistant=ai"
  "platforms=backend|render/visual"
  "publishing=platforms"
  "cloud=publishing|ai"
  "server=platforms|ai"
  "ui=${core_areas}|ui"
  "app=${core_areas}|ui"
)

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: pass -DROOT=<src folder>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The area of a folder path relative to src/ ("model/video" -> "model"), or "" when the table has no row for it.
function(area_of folder out)
  set(best "")
  set(best_length 0)
  foreach(row IN LISTS area_folders)
    string(FIND "${row}" "=" split)
    string(SUBSTRING "${row}" 0 ${split} area)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${row}" ${split} -1 dirs)
    string(REPLACE "|" ";" dirs "${dirs}")
    foreach(dir IN LISTS dirs)
      string(LENGTH "${dir}" length)
      if((folder STREQUAL dir OR folder MATCHES "^${dir}/") AND length GREATER best_length)
        set(best "${area}")
        set(best_length ${length})
      endif()
    endforeach()
  endforeach()
  # ui/<name> folders are their own areas inside the ui layer.
  if(best STREQUAL "ui" AND folder MATCHES "^ui/([^/]+)")
    set(best "ui/${CMAKE_MATCH_1}")
  endif()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(layer_of area out)
  if(area MATCHES "^ui/")
    set(area "ui")
  endif()
  set(${out} "${area}" PARENT_SCOPE)
endfunction()

# Every area reachable downwards from `area` (not itself).
function(reachable_from area out)
  layer_of("${area}" start)
  set(seen "")
  set(queue "${start}")
  while(queue)
    list(POP_FRONT queue current)
    foreach(row IN LISTS area_below)
      string(FIND "${row}" "=" split)
      string(SUBSTRING "${row}" 0 ${split} name)
      if(name STREQUAL current)
        math(EXPR split "${split} + 1")
        string(SUBSTRING "${row}" ${split} -1 below)
        string(REPLACE "|" ";" below "${below}")
        foreach(next IN LISTS below)
          if(NOT next IN_LIST seen)
            list(APPEND seen "${next}")
            list(APPEND queue "${next}")
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
list(SORT sources)
set(problems "")
set(edges "")
foreach(source IN LISTS sources)
  get_filename_component(folder "${source}" DIRECTORY)
  area_of("${folder}" from)
  if(from STREQUAL "")
    list(APPEND problems "${source}: the folder '${folder}' has no row in the layer table (cmake/CheckLayers.cmake)")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    get_filename_component(included_folder "${included}" DIRECTORY)
    if(included_folder STREQUAL "")
      continue() # a header beside this one
    endif()
    area_of("${included_folder}" to)
    if(to STREQUAL "" OR to STREQUAL from)
      continue() # not one of ours (a system or third-party header), or the same area
    endif()
    layer_of("${from}" from_layer)
    layer_of("${to}" to_layer)
    reachable_from("${from}" allowed)
    if(from_layer STREQUAL to_layer AND from_layer STREQUAL "ui")
      # two ui areas: allowed, checked for cycles below
    elseif(NOT to_layer IN_LIST allowed)
      list(APPEND problems "${source}: ${from} -> ${to} (\"${included}\") is not allowed by the layer table")
      continue()
    endif()
    list(APPEND edges "${from}>${to}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES edges)

# A cycle can only form among areas the table lets use each other (the ui folders); look for one anyway, so a
# table edited by mistake cannot let one through.
foreach(edge IN LISTS edges)
  string(REPLACE ">" ";" pair "${edge}")
  list(GET pair 0 a)
  list(GET pair 1 b)
  set(seen "${b}")
  set(queue "${b}")
  while(queue)
    list(POP_FRONT queue current)
    foreach(other IN LISTS edges)
      string(REPLACE ">" ";" other_pair "${other}")
      list(GET other_pair 0 c)
      list(GET other_pair 1 d)
      if(c STREQUAL current AND NOT d IN_LIST seen)
        list(APPEND seen "${d}")
        list(APPEND queue "${d}")
      endif()
    endforeach()
  endwhile()
  if(a IN_LIST seen)
    list(APPEND problems "include cycle: ${a} -> ${b} leads back to ${a}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Layer check failed:\n  ${text}")
endif()
list(LENGTH sources count)
list(LENGTH edges edge_count)
message(STATUS "Layer check passed: ${count} files, ${edge_count} edges between areas")
