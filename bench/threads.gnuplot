# Listings per second in total against the number of threads listing at
# once, from the benchmark's results.csv (median with min and max as bars).
#   gnuplot -e "csv='results.csv'; out='threads.svg'" threads.gnuplot
set terminal svg size 720,460 dynamic enhanced font "sans,12"
set output out
set datafile separator ","
set logscale x 2
set xrange [0.8:10]
set grid
set key bottom right
set yrange [0:*]
set title "Listings per second, 10000-class loader"
set xlabel "threads listing at once"
set ylabel "listings per second, all threads"
plot sprintf("< grep '^threads,listings-per-second,' '%s'", csv) using 4:5:6:7 with yerrorlines lw 2 title "listing (this library)"
