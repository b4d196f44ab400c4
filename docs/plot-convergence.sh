#!/usr/bin/env bash
# Draws the convergence study with gnuplot (Debian: gnuplot-nox) from the CSV
# of examples/convergence.cpp: docs/convergence.svg (the four quadratics) and
# docs/convergence-smooth.svg (e^x and 1/(1 + 25 x^2)).  From the top of the
# tree, after building:
#   bash docs/plot-convergence.sh [path/to/convergence]
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
bin=${1:-build/convergence}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin" >"$tmp/quadratics.csv"
"$bin" smooth >"$tmp/smooth.csv"

# One panel: the errors above, the exact results in a strip below, across an
# axis break.  Set before loading: the panel's edges in screen coordinates
# (L, R; MB, MT for the errors; SB, ST for the strip), csv, case (the label
# in column 1), u (the ulp, in the CSV's units), ttl, ylab, xlab, and guides:
# a word list of "p k0 y0 k1 dx dy" per guide, a line of slope h^p from
# (log2 n, log2 ulp) = (k0, y0) to k1, placed beside the curves, not on them,
# its name offset (dx, dy) characters from its middle.
cat >"$tmp/panel.gp" <<'PANEL'
ulps(c) = strcol(1) eq case && column(c) != 0 ? abs(column(c)) / u : NaN
lane(c, y) = strcol(1) eq case && column(c) == 0 ? y : NaN
lg(c) = log(column(c)) / log(2)

set lmargin at screen L
set rmargin at screen R
set tmargin at screen MT
set bmargin at screen MB
set border 14
unset key
set xrange [0.5 : 24.5]
set mxtics 4
set logscale y 2
set yrange [2**-0.7 : 2**ymax]
set ytics 16 format '2^{%L}'
set mytics 4
set xtics 0, 4, 24 format ''
set grid xtics ytics lc rgb '#dddddd'
unset xlabel
set ylabel ylab
set title ttl noenhanced
do for [g = 0 : words(guides) / 6 - 1] {
    p = int(word(guides, 6*g + 1))
    k0 = real(word(guides, 6*g + 2))
    y0 = real(word(guides, 6*g + 3))
    k1 = real(word(guides, 6*g + 4))
    dx = real(word(guides, 6*g + 5))
    dy = real(word(guides, 6*g + 6))
    y1 = y0 - p * (k1 - k0)
    set arrow g + 1 from first k0, first 2**y0 to first k1, first 2**y1 nohead ls 9 front
    set label g + 1 sprintf('h^%d', p) at first (k0 + k1) / 2, first 2**((y0 + y1) / 2) \
        offset dx, dy textcolor rgb '#555555' font ',14' front
}
plot csv using (lg(2)):(ulps(3)) with linespoints ls 1, \
     ''  using (lg(2)):(ulps(4)) with linespoints ls 2, \
     ''  using (lg(2)):(ulps(5)) with linespoints ls 3, \
     ''  using (lg(2)):(ulps(6)) with linespoints ls 4, \
     ''  using (lg(2)):(ulps(7)) with linespoints ls 5, \
     ''  using (lg(2)):(ulps(8)) with linespoints ls 6
unset arrow
unset label
unset title

# The break: the errors' axis stops at MB, the strip's starts at ST.
do for [x in sprintf('%.4f %.4f', L, R)] {
    do for [y in sprintf('%.4f %.4f', ST + 0.3 * (MB - ST), ST + 0.6 * (MB - ST))] {
        set arrow from screen x - 0.008, screen y - 0.006 to screen x + 0.008, screen y + 0.006 \
            nohead lc rgb '#444444' lw 1.5
    }
}
set tmargin at screen ST
set bmargin at screen SB
set border 11
unset logscale y
set yrange [-0.8 : 6]
set ytics ('exact (0 ulp)' 2.5) scale 0
unset mytics
set xtics 0, 4, 24 format '%g'
set grid xtics noytics
set xlabel xlab
unset ylabel
# One lane per curve, in the order of the legend.
plot csv using (lg(2)):(lane(3, 5)) with points ls 1, \
     ''  using (lg(2)):(lane(4, 4)) with points ls 2, \
     ''  using (lg(2)):(lane(5, 3)) with points ls 3, \
     ''  using (lg(2)):(lane(6, 2)) with points ls 4, \
     ''  using (lg(2)):(lane(7, 1)) with points ls 5, \
     ''  using (lg(2)):(lane(8, 0)) with points ls 6
unset arrow
PANEL

# The one legend, in a band at the foot of the figure (between screen 0 and
# top); with_h4 adds the h^4 guide.
cat >"$tmp/legend.gp" <<'LEGEND'
set lmargin at screen 0.02
set rmargin at screen 0.98
set bmargin at screen 0.01
set tmargin at screen top
unset border
unset tics
unset grid
unset xlabel
unset ylabel
set xrange [0 : 1]
set yrange [0 : 1]
set key at screen 0.06, screen top / 2 left center vertical maxrows 2 reverse Left samplen 4 width -1 spacing 1.3 font ',13'
plot -1 with linespoints ls 1 title 'midpoint', \
     -1 with linespoints ls 4 title 'midpoint, compensated', \
     -1 with linespoints ls 2 title 'trapezoid', \
     -1 with linespoints ls 5 title 'trapezoid, compensated', \
     -1 with linespoints ls 3 title 'Simpson', \
     -1 with linespoints ls 6 title 'Simpson, compensated', \
     -1 with lines ls 9 title 'slope h^2', \
     (with_h4 ? -1 : NaN) with lines ls 9 title (with_h4 ? 'slope h^4' : '')
LEGEND

gnuplot <<GNUPLOT
set encoding utf8
set datafile separator ','
set style line 1 lc rgb '#1f77b4' lw 1.5 pt 7 ps 0.6
set style line 2 lc rgb '#d62728' lw 1.5 pt 5 ps 0.55
set style line 3 lc rgb '#2ca02c' lw 1.5 pt 9 ps 0.8
set style line 4 lc rgb '#1f77b4' lw 1.5 dt 2 pt 6 ps 0.8
set style line 5 lc rgb '#d62728' lw 1.5 dt 2 pt 4 ps 0.8
set style line 6 lc rgb '#2ca02c' lw 1.5 dt 2 pt 8 ps 1.0
set style line 9 lc rgb '#999999' lw 4 dt (6, 4)
ylab = '|error| in ulp'
# A no-break space after the subscript: some renderers drop a plain one.
xlab_n = "log_2\U+00A0n"

# The quadratics: the CSV holds value - exact, and the exact value is a float;
# u is its ulp.
set terminal svg size 1000,1050 font 'Helvetica,13' background rgb 'white'
set output '$docs/convergence.svg'
set multiplot title "Error of the composite rules in single precision on four quadratics, plain and compensated\n{/*0.8 |value - f| in ulp of f, the float nearest the integral}" font ',15'
csv = '$tmp/quadratics.csv'
ymax = 28
# label, a2 (the x^2 coefficient), a, b, exact
cases = 'x^2 1 0 1 0.333333343 -x^2+3x+50 -1 -3 15 90 -9x^2+3x-100 -9 12 15 -5119.5 6x^2-10x 6 -50 -5 262125'
do for [k = 0 : 3] {
    case = word(cases, 5*k + 1)
    a2 = real(word(cases, 5*k + 2))
    a = word(cases, 5*k + 3)
    b = word(cases, 5*k + 4)
    w = real(b) - real(a)
    exact = real(word(cases, 5*k + 5))
    u = 2**(floor(log(abs(exact)) / log(2)) - 23)
    # The h^2 guide from n = 4, 4 binades above the trapezoid error
    # |a2| (b-a)^3 / (6 n^2).
    y0 = log(abs(a2) * w**3 / 96 / u) / log(2) + 4
    guides = sprintf('2 2 %.3f 8 1 1', y0)
    ttl = sprintf('%s on [%s, %s]', case, a, b)
    col = k % 2
    row = k / 2
    L = 0.12 + 0.48 * col
    R = L + 0.36
    MT = 0.88 - 0.42 * row
    MB = MT - 0.25
    ST = MB - 0.02
    SB = ST - 0.065
    xlab = row == 1 ? xlab_n : ''
    load '$tmp/panel.gp'
}
top = 0.07
with_h4 = 0
load '$tmp/legend.gp'
unset multiplot

# The smooth integrands: errors already in ulp of the float nearest the
# integral.
set terminal svg size 1000,600 font 'Helvetica,13' background rgb 'white'
set output '$docs/convergence-smooth.svg'
set multiplot title "Error of the composite rules in single precision on two smooth integrands, plain and compensated\n{/*0.8 |value - f| in ulp of f, the float nearest the integral}" font ',15'
csv = '$tmp/smooth.csv'
ymax = 24
u = 1
xlab = xlab_n
do for [k = 0 : 1] {
    case = word('e^x 1/(1+25x^2)', k + 1)
    ttl = k == 0 ? 'e^x on [0, 1]' : '1/(1 + 25 x^2) on [-1, 1]'
    # h^2 above the trapezoid error; h^4 between the rules (e^x) or in the
    # open space above them (where Simpson has no h^4 stretch).
    guides = k == 0 ? '2 1 21.2 8 1 1 4 1.5 14 3.5 0.8 -0.3' : '2 6.5 12 10 1 1 4 3.5 22 5.5 1 0.3'
    L = 0.12 + 0.48 * k
    R = L + 0.36
    MT = 0.8
    MB = 0.36
    ST = MB - 0.035
    SB = ST - 0.08
    load '$tmp/panel.gp'
}
top = 0.12
with_h4 = 1
load '$tmp/legend.gp'
unset multiplot
GNUPLOT
echo "wrote $docs/convergence.svg and $docs/convergence-smooth.svg"
