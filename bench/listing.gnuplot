# Time per listing against loader size, log-log, from the benchmark's
# results.csv: the library, the peer (the JDK's query and a reversed copy)
# and the JDK's query alone, each the median with min and max as bars.
#   gnuplot -e "csv='results.csv'; out='listing.svg'" listing.gnuplot
set terminal svg size 720,460 dynamic enhanced font "sans,12"
set output out
set datafile separator ","
set logscale xy
set xrange [7:150000]
set grid
set key top left
set title "Time per listing"
set xlabel "classes defined by the loader"
set ylabel "microseconds per listing"
# Each line reads only its own rows of the CSV.
rows(case) = sprintf("< grep '^listing,%s,' '%s'", case, csv)
plot rows("library") using 3:($5/1000):($6/1000):($7/1000) with yerrorlines lw 2 title "listing (this library)", \
     rows("peer") using 3:($5/1000):($6/1000):($7/1000) with yerrorlines lw 2 title "peer: JDK query + reversed copy", \
     rows("jdk-query") using 3:($5/1000):($6/1000):($7/1000) with yerrorlines lw 2 title "JDK query alone"
