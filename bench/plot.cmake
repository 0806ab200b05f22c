cmake_minimum_required(VERSION 3.25)
# Draws the benchmark's pictures from its CSV with gnuplot, as SVG files
# beside it; without gnuplot it says which package draws them.
#   -DGNUPLOT=<gnuplot or empty> -DGNUPLOT_WHY=<why not> -DCSV=<results.csv> -DSCRIPTS=<bench folder>
get_filename_component(folder "${CSV}" DIRECTORY)
if(NOT GNUPLOT)
  message("No pictures: drawing them ${GNUPLOT_WHY} (the tables above hold the same figures)")
  return()
endif()
foreach(picture IN ITEMS listing threads)
  execute_process(COMMAND "${GNUPLOT}" -e "csv='${CSV}'; out='${folder}/${picture}.svg'"
      "${SCRIPTS}/${picture}.gnuplot"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gnuplot failed drawing ${folder}/${picture}.svg")
  endif()
  message("Picture: ${folder}/${picture}.svg")
endforeach()
