# Time per request against the number of entries, from molu-bench --curve:
#   gnuplot -e "data='curve.tsv'; output='performance.svg'" bench/plot.gp
set terminal svg size 820,520 dynamic font "sans,13" background "#ffffff"
set output output
set title "Time per request against the entries in the INI file (one section, medians under Wine)"
set xlabel "entries in the INI file"
set ylabel "milliseconds per request"
set logscale xy
set xrange [7:45000]
set xtics ("10" 10, "100" 100, "1,000" 1000, "10,000" 10000, "30,000" 30000)
set grid xtics ytics mxtics mytics lc rgb "#dddddd"
set key top left box opaque
set datafile separator "\t"
plot data using 1:3 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "getini", \
     data using 1:5 with linespoints lw 1.5 dt 2 pt 6 lc rgb "#1f77b4" title "Wine's GetPrivateProfileStringA", \
     data using 1:4 with lines lw 1 dt 3 lc rgb "#1f77b4" title "getini floor", \
     data using 1:6 with linespoints lw 2 pt 5 lc rgb "#d62728" title "setini", \
     data using 1:8 with linespoints lw 1.5 dt 2 pt 4 lc rgb "#d62728" title "Wine's WritePrivateProfileStringA", \
     data using 1:7 with lines lw 1 dt 3 lc rgb "#d62728" title "setini floor"
