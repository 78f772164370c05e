# The pointing error over the sky, from the pointing bench:
#   build/pointing_bench --table --plot /tmp/pe
#   gnuplot -e "ideal='/tmp/pe.ideal'; night='/tmp/pe.night'" docs/pointing-error.gp
# writes docs/pointing-error.png (run from the repository's top folder).
# Each point is one slew's end: azimuth across, altitude up, the colour the
# error in arcminutes.
if (!exists("ideal")) ideal = '/tmp/pe.ideal'
if (!exists("night")) night = '/tmp/pe.night'
if (!exists("out")) out = 'docs/pointing-error.png'
set terminal png size 1200,520 font ",11"
set output out
set multiplot layout 1,2 title "Pointing error after a two-star alignment (arcminutes), all four latitudes"
set xrange [0:360]
set yrange [0:90]
set xtics 0,45,360
set ytics 0,15,90
set xlabel "azimuth (degrees from north through east)"
set ylabel "altitude (degrees)"
set cbrange [0:3]
set cblabel "error (arcminutes)"
set palette defined (0 "#1a9850", 1 "#fee08b", 2 "#f46d43", 3 "#a50026")
set grid
set title "Idealised sky: no air, J2000 as tonight, perfect centring"
plot ideal using 2:1:3 with points pt 7 ps 0.6 lc palette notitle
set title "A real night: refraction, sky of 2027-03-01, true stars,\ncentring +-2 steps, tilted axis, calibrated backlash, flying align taken"
plot night using 2:1:3 with points pt 7 ps 0.6 lc palette notitle
unset multiplot
