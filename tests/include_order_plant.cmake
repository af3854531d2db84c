# Copies src/ for each fault that include_order.cmake must reject and plants the fault in the
# copy, under WORK/<fault>/src:
#   upward_include  a file of the first layer includes a header of the second, the nearest
#                   include against the order
#   blank_include   a header of the first layer includes a header of the last, written with
#                   blanks before and after the "#"
#   stray_folder    a folder that is no layer, holding a header
#   no_files        the layer folders, with no file in them
#   cmake -DSRC=<src folder> -DLAYERS=<first>,<second>,... -DWORK=<scratch folder> -P include_order_plant.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" layers "${LAYERS}")
list(LENGTH layers count)
if(NOT IS_DIRECTORY "${SRC}" OR count LESS 2 OR "${WORK}" STREQUAL "")
  message(FATAL_ERROR "usage: cmake -DSRC=<src folder> -DLAYERS=<first>,<second>,... -DWORK=<scratch folder> -P ${CMAKE_SCRIPT_MODE_FILE}")
endif()
list(GET layers 0 first)
list(GET layers 1 second)
list(GET layers -1 last)
file(REMOVE_RECURSE "${WORK}")

function(copy_src fault)
  file(COPY "${SRC}/" DESTINATION "${WORK}/${fault}/src" NO_SOURCE_PERMISSIONS)
endfunction()

# In a copy for the fault, puts the line `directive "<a header of the layer included>"` at the
# top of the first file of the layer including that ends with extension.
function(plant_include fault including extension included directive)
  copy_src(${fault})
  set(copy "${WORK}/${fault}/src")
  file(GLOB sources "${copy}/${including}/*${extension}")
  file(GLOB headers RELATIVE "${copy}" "${copy}/${included}/*.h")
  if(NOT sources OR NOT headers)
    message(FATAL_ERROR "src/${including} has no ${extension} or src/${included} no .h to plant the include with")
  endif()
  list(GET sources 0 source)
  list(GET headers 0 header)
  file(READ "${source}" text)
  file(WRITE "${source}" "${directive} \"${header}\"\n${text}")
  file(RELATIVE_PATH shown "${WORK}/${fault}" "${source}")
  message(STATUS "planted in ${shown}: ${directive} \"${header}\"")
endfunction()

plant_include(upward_include ${first} .cpp ${second} "#include")
plant_include(blank_include ${first} .h ${last} "  #  include")

copy_src(stray_folder)
file(WRITE "${WORK}/stray_folder/src/widgets/Widget.h" "#pragma once\n")

foreach(layer IN LISTS layers)
  file(MAKE_DIRECTORY "${WORK}/no_files/src/${layer}")
endforeach()
