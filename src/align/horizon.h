// The user's own horizon: trees and houses hide part of the sky. The file
// HORIZON.TXT in the working folder gives azimuth and altitude pairs in
// degrees (azimuth from north through east), one pair a line, "#" starting
// a comment; between the points the altitude is interpolated along the
// azimuth, round through north. Without the file (or without a point in
// it) the horizon is the mathematical one, at 0 degrees.
#pragma once

#include <string>
#include <vector>

struct Horizon {
    struct Point {
        double az_deg;
        double alt_deg;
    };
    std::vector<Point> points;  // sorted by azimuth, each azimuth once

    // The altitude of the horizon at an azimuth (degrees).
    double altitude_at(double az_deg) const;
    // True when a place at that altitude and azimuth stands behind the
    // horizon (below it); never without points.
    bool hides(double alt_deg, double az_deg) const { return !points.empty() && alt_deg < altitude_at(az_deg); }
};

// Reads the file's text. Each line it cannot read is one text in problems
// ("HORIZON.TXT line 3: ..."); every other point is kept.
Horizon parse_horizon(const std::string& text, std::vector<std::string>& problems);

// HORIZON.TXT (any letter case) from the folder; no file is no problem.
Horizon load_horizon(const std::string& dir, std::vector<std::string>& problems);
