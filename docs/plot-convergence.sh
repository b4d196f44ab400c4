#!/usr/bin/env bash
# Renders the convergence study into docs/convergence.svg with gnuplot
# (Debian: gnuplot-nox).  From the top of the tree, after building:
#   bash docs/plot-convergence.sh [path/to/convergence]
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
bin=${1:-build/convergence}
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$bin" >"$csv"

gnuplot <<GNUPLOT
set terminal svg size 960,760 font 'Helvetica,12' background rgb 'white'
set output '$docs/convergence.svg'
set datafile separator ','
set logscale x 2
set logscale y 2
set format x '2^{%L}'
set xtics 16
set format y '2^{%L}'
set ytics 16
set grid xtics ytics lc rgb '#dddddd'
set key top left font ',9' spacing 0.9
set xlabel 'n'
set ylabel '|value - exact| in ulp of exact'
set multiplot layout 2,2 title 'Error of the composite rules in single precision, plain and compensated (0 ulp drawn at 2^{-3})'

# label, a2, a, b, exact
cases = 'x^2 1 0 1 0.333333343 -x^2+3x+50 -1 -3 15 90 -9x^2+3x-100 -9 12 15 -5119.5 6x^2-10x 6 -50 -5 262125'
do for [k=0:3] {
    label = word(cases, 5*k + 1)
    a2 = real(word(cases, 5*k + 2))
    w = real(word(cases, 5*k + 4)) - real(word(cases, 5*k + 3))
    exact = real(word(cases, 5*k + 5))
    u = 2**(floor(log(abs(exact)) / log(2)) - 23) # one float step at the exact value
    # Leading error term of the midpoint rule, |a2| (b-a)^3 / (12 n^2).
    c2 = abs(a2) * w**3 / 12 / u
    set title label noenhanced
    set yrange [2.0**-4 : 2.0**36]
    pick(col) = strcol(1) eq label ? (column(col) == 0 ? 2.0**-3 : abs(column(col)) / u) : NaN
    plot '$csv' using 2:(pick(3)) with linespoints pt 7 ps 0.4 lc rgb '#1f77b4' title 'midpoint', \
         ''     using 2:(pick(4)) with linespoints pt 5 ps 0.4 lc rgb '#d62728' title 'trapezoid', \
         ''     using 2:(pick(5)) with linespoints pt 9 ps 0.5 lc rgb '#2ca02c' title 'Simpson', \
         ''     using 2:(pick(6)) with linespoints dt 2 pt 6 ps 0.5 lc rgb '#1f77b4' title 'midpoint, compensated', \
         ''     using 2:(pick(7)) with linespoints dt 2 pt 4 ps 0.5 lc rgb '#d62728' title 'trapezoid, compensated', \
         ''     using 2:(pick(8)) with linespoints dt 2 pt 8 ps 0.5 lc rgb '#2ca02c' title 'Simpson, compensated', \
         c2 / x**2 with lines dt 3 lc rgb '#555555' title 'h^2', \
         1 with lines dt 4 lc rgb '#aa7700' title '1 ulp'
}
unset multiplot
GNUPLOT
echo "wrote $docs/convergence.svg"
