#!/usr/bin/env bash
# Draws docs/tolerance.svg with gnuplot (Debian: gnuplot-nox): evaluations
# against achieved relative error, one point per problem and tolerance.
# Top: integrate_tol (float) beside SciPy's quad (double) on tests/battery.h;
# bottom: integrate64_tol beside SciPy's quad and GSL's CQUAD, all in double,
# on tests/battery64.h, without and with the interior points given (GSL's
# QAGS is QUADPACK's algorithm as quad is, and not drawn).  From the top of
# the tree, after building:
#   bash docs/plot-tolerance.sh [results.csv results64.csv]
# where results.csv comes from `python3 bench/peer_quad.py --csv results.csv`
# and results64.csv from `python3 bench/peer_quad.py --float64 --csv results64.csv`;
# without them the script runs both itself ($PYTHON, default python3, needs SciPy).
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
csv=${1:-}
csv64=${2:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -z "$csv" ]; then
  csv=$tmp/results.csv
  "${PYTHON:-python3}" "$docs/../bench/peer_quad.py" build/tolerance_battery --csv "$csv" >/dev/null
fi
if [ -z "$csv64" ]; then
  csv64=$tmp/results64.csv
  "${PYTHON:-python3}" "$docs/../bench/peer_quad.py" --float64 build/tolerance_battery64 \
    --gsl build/peer_gsl --csv "$csv64" >/dev/null
fi
[ -s "$csv" ] || { echo "no results in $csv (is SciPy installed?)" >&2; exit 1; }
[ -s "$csv64" ] || { echo "no results in $csv64 (is SciPy installed?)" >&2; exit 1; }
# The binary64 runs are many (10,745 per method) and often coincide (a run
# meets several tolerances at once, and many lie a pixel apart): one point per
# method, outcome, points given and cell of 1/40 decade of evaluations by 1/10
# decade of error (about two pixels each way).
awk -F, 'NR == 1 || $1 == "qags" { next }
         { e = $4 + 0; y = e > 0 ? int(log(e) / log(10) * 10 + 1e4) : "zero"
           k = $1 FS $6 FS $8 FS $10 FS int(log($3) / log(10) * 40) FS y
           if (!seen[k]++) print }' "$csv64" >"$tmp/unique64.csv"
# The same for the float runs, by cells of 1/100 decade of evaluations (the
# panels are wider); the header stays.
awk -F, 'NR == 1 { print; next }
         { e = $4 + 0; y = e > 0 ? int(log(e) / log(10) * 10 + 1e4) : "zero"
           k = $1 FS $6 FS $8 FS $9 FS int(log($3) / log(10) * 100) FS y
           if (!seen[k]++) print }' "$csv" >"$tmp/unique.csv"

gnuplot <<GNUPLOT
set encoding utf8
set terminal svg size 1200,1500 font 'Helvetica,13' background rgb 'white'
set output '$docs/tolerance.svg'
set datafile separator ','
set logscale xy
set format y '10^{%L}'
set mytics 1
set grid xtics ytics lc rgb '#e4e4e4'
set xlabel 'evaluations'
set ylabel '|value - integral| / |integral|'
ours = 'lc rgb "#1f5fb4"'
quad = 'lc rgb "#d95f02"'

set multiplot title "Cost and achieved error, one point per problem and relative tolerance" font ',15'
# Three rows: float (two panels), then double without and with the points (three each).
row(r) = 1 - 0.03 - 0.323 * r   # the top of row r (0, 1, 2)
set size 0.5, 0.323

# ---- binary32: tests/battery.h, tolerances 1e-3, 1e-4, 1e-5, 1e-6, 1e-9 ----
set origin 0, row(1)
set xrange [10:3000]
set yrange [1e-19:1]
set ytics 1e-18, 100, 1
set ytics add ('exact (0 error)' 1e-18)
# The row of exact results, below a line.
set arrow 1 from graph 0, first 1e-17 to graph 1, first 1e-17 nohead lc rgb '#888888' dt 2
set arrow 2 from graph 0, first 2**-24 to graph 1, first 2**-24 nohead lc rgb '#aaaaaa' dt 3
set label 1 'float rounding 2^{-24}' at graph 0.02, first 2**-24*3 left textcolor rgb '#777777' font ',11'

# x: evaluations; y: relative error, 0 drawn on the exact row.
err(m, fam, met) = (strcol(1) eq m && column(9) == fam && column(6) == met) ? \
                   (column(4) == 0 ? 1e-18 : column(4)) : NaN
false(m, fam) = (strcol(1) eq m && column(9) == fam && column(8) == 1) ? \
                (column(4) == 0 ? 1e-18 : column(4)) : NaN

set key top left reverse Left opaque box lc rgb '#cccccc' samplen 1 font ',10'
set title "integrate\\\_tol in float, SciPy quad (QUADPACK QAGS/QAGI) in double:\n16 fixed integrands (1e-3, 1e-4, 1e-5, 1e-6, 1e-9)" font ',12'
plot '$tmp/unique.csv' using 3:(err('quad', 0, 1)) with points pt 9 ps 1.0 @quad title 'SciPy quad: met', \
     ''     using 3:(err('quad', 0, 0)) with points pt 8 ps 1.0 @quad title 'SciPy quad: not met', \
     ''     using 3:(err('integrate_tol', 0, 1)) with points pt 7 ps 0.9 @ours title 'integrate\_tol: met', \
     ''     using 3:(err('integrate_tol', 0, 0)) with points pt 6 ps 0.9 @ours title 'integrate\_tol: not met', \
     ''     using 3:(false('quad', 0)) with points pt 2 ps 1.6 lw 2 @quad title 'SciPy quad: met, error above the tolerance', \
     ''     using 3:(false('integrate_tol', 0)) with points pt 2 ps 1.6 lw 2 @ours title 'integrate\_tol: met, error above the tolerance'
unset key
set origin 0.5, row(1)
set title "the same, float beside double:\n3 families (step, |x-λ|^{1/2}, |x-λ|^{-1/2}) at 100 λ each" font ',12'
unset ylabel
plot '$tmp/unique.csv' using 3:(err('quad', 1, 1)) with points pt 9 ps 0.5 @quad notitle, \
     ''     using 3:(err('quad', 1, 0)) with points pt 8 ps 0.5 @quad notitle, \
     ''     using 3:(err('integrate_tol', 1, 1)) with points pt 7 ps 0.45 @ours notitle, \
     ''     using 3:(err('integrate_tol', 1, 0)) with points pt 6 ps 0.45 @ours notitle, \
     ''     using 3:(false('quad', 1)) with points pt 2 ps 1.1 lw 2 @quad notitle, \
     ''     using 3:(false('integrate_tol', 1)) with points pt 2 ps 1.1 lw 2 @ours notitle

# ---- binary64: tests/battery64.h, tolerances 1e-3 to 1e-12, every method in double ----
set size 0.3333, 0.323
set xrange [10:100000]
set xtics ('10' 10, '100' 100, '10^3' 1000, '10^4' 10000, '10^5' 100000)
set yrange [1e-19:30]
set ytics 1e-18, 100, 1
set ytics add ('exact' 1e-18) add ('≥ 1' 10)
set arrow 2 from graph 0, first 2**-53 to graph 1, first 2**-53 nohead lc rgb '#aaaaaa' dt 3
set arrow 3 from graph 0, first 3 to graph 1, first 3 nohead lc rgb '#888888' dt 2
set label 1 'double rounding 2^{-53}' at graph 0.02, first 2**-53*3 left textcolor rgb '#777777' font ',10'
# Columns: 1 method, 3 evaluations, 4 relative error, 6 met, 8 false success,
# 10 points given; 0 on the exact row, 1 and beyond (infinity, NaN) on the top row.
clip(e) = e == 0 ? 1e-18 : (e >= 1 || e != e ? 10 : e)
e64(m, pts, met) = (strcol(1) eq m && column(10) == pts && column(6) == met && column(8) == 0) ? \
                   clip(column(4)) : NaN
f64(m, pts) = (strcol(1) eq m && column(10) == pts && column(8) == 1) ? clip(column(4)) : NaN

do for [pts = 0:1] {
  do for [k = 1:3] {
    m = word('integrate64_tol quad cquad', k)
    set origin (k - 1) * 0.3333, row(2 + pts)
    if (k == 1) { set ylabel '|value - integral| / |integral|' } else { unset ylabel }
    set title sprintf("%s in double: %s", k == 1 ? 'integrate64\\_tol' : (k == 2 ? 'SciPy quad' : 'GSL cquad'), \
                      pts == 0 ? "833 problems, no points given" : "702 problems, their points given") font ',12'
    if (k == 1) { set key top right reverse Left opaque box lc rgb '#cccccc' samplen 1 font ',10' } else { unset key }
    colour = word('#1f5fb4 #d95f02 #1b9e77', k)
    plot '$tmp/unique64.csv' using 3:(e64(m, pts, 1)) with points pt 7 ps 0.35 lc rgb colour title 'met', \
         ''                  using 3:(e64(m, pts, 0)) with points pt 6 ps 0.35 lc rgb colour title 'not met', \
         ''                  using 3:(f64(m, pts)) with points pt 2 ps 0.6 lw 1 lc rgb '#c00000' title 'met, error above the tolerance'
  }
}
unset multiplot
GNUPLOT
echo "wrote $docs/tolerance.svg"
