#!/usr/bin/env bash
# Draws docs/tolerance.svg with gnuplot (Debian: gnuplot-nox): evaluations
# against achieved relative error of integrate_tol (float) and SciPy's quad
# (double) on the battery, one point per integrand and tolerance.  From the
# top of the tree, after building:
#   bash docs/plot-tolerance.sh [results.csv]
# where results.csv comes from `python3 bench/peer_quad.py --csv results.csv`;
# without it the script runs that itself ($PYTHON, default python3, needs SciPy).
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
csv=${1:-}
if [ -z "$csv" ]; then
  csv=$(mktemp)
  trap 'rm -f "$csv"' EXIT
  "${PYTHON:-python3}" "$docs/../bench/peer_quad.py" build/tolerance_battery --csv "$csv" >/dev/null
fi
[ -s "$csv" ] || { echo "no results in $csv (is SciPy installed?)" >&2; exit 1; }

gnuplot <<GNUPLOT
set encoding utf8
set terminal svg size 1100,620 font 'Helvetica,13' background rgb 'white'
set output '$docs/tolerance.svg'
set datafile separator ','
set logscale xy
set xrange [10:3000]
set yrange [1e-19:1]
set format y '10^{%L}'
set ytics 1e-18, 100, 1
set ytics add ('exact (0 error)' 1e-18)
set mytics 1
set grid xtics ytics lc rgb '#e4e4e4'
set xlabel 'evaluations'
set ylabel '|value - integral| / |integral|'
# The row of exact results, below a line.
set arrow 1 from graph 0, first 1e-17 to graph 1, first 1e-17 nohead lc rgb '#888888' dt 2
set arrow 2 from graph 0, first 2**-24 to graph 1, first 2**-24 nohead lc rgb '#aaaaaa' dt 3
set label 1 'float rounding 2^{-24}' at graph 0.02, first 2**-24*3 left textcolor rgb '#777777' font ',11'

# x: evaluations; y: relative error, 0 drawn on the exact row.
err(m, fam, met) = (strcol(1) eq m && column(9) == fam && column(6) == met) ? \
                   (column(4) == 0 ? 1e-18 : column(4)) : NaN
false(m, fam) = (strcol(1) eq m && column(9) == fam && column(8) == 1) ? \
                (column(4) == 0 ? 1e-18 : column(4)) : NaN
ours = 'lc rgb "#1f5fb4"'
quad = 'lc rgb "#d95f02"'

set multiplot layout 1,2 title "Cost and achieved error: integrate\\\_tol in float, SciPy quad (QUADPACK QAGS/QAGI) in double\n{/*0.85 one point per integrand and relative tolerance (1e-3, 1e-4, 1e-5, 1e-6, 1e-9)}" font ',14'
set key top left reverse Left opaque box lc rgb '#cccccc' samplen 1 font ',11'
set title '16 fixed integrands' font ',13'
plot '$csv' using 3:(err('quad', 0, 1)) with points pt 9 ps 1.0 @quad title 'SciPy quad: met', \
     ''     using 3:(err('quad', 0, 0)) with points pt 8 ps 1.0 @quad title 'SciPy quad: not met', \
     ''     using 3:(err('integrate_tol', 0, 1)) with points pt 7 ps 0.9 @ours title 'integrate\_tol: met', \
     ''     using 3:(err('integrate_tol', 0, 0)) with points pt 6 ps 0.9 @ours title 'integrate\_tol: not met', \
     ''     using 3:(false('quad', 0)) with points pt 2 ps 1.6 lw 2 @quad title 'SciPy quad: met, error above the tolerance', \
     ''     using 3:(false('integrate_tol', 0)) with points pt 2 ps 1.6 lw 2 @ours title 'integrate\_tol: met, error above the tolerance'
unset key
set title '3 families (step, |x-λ|^{1/2}, |x-λ|^{-1/2}) at 100 λ each' font ',13'
unset ylabel
plot '$csv' using 3:(err('quad', 1, 1)) with points pt 9 ps 0.5 @quad notitle, \
     ''     using 3:(err('quad', 1, 0)) with points pt 8 ps 0.5 @quad notitle, \
     ''     using 3:(err('integrate_tol', 1, 1)) with points pt 7 ps 0.45 @ours notitle, \
     ''     using 3:(err('integrate_tol', 1, 0)) with points pt 6 ps 0.45 @ours notitle, \
     ''     using 3:(false('quad', 1)) with points pt 2 ps 1.1 lw 2 @quad notitle, \
     ''     using 3:(false('integrate_tol', 1)) with points pt 2 ps 1.1 lw 2 @ours notitle
unset multiplot
GNUPLOT
echo "wrote $docs/tolerance.svg"
