// The site of the mount's own frame in time: its sidereal time and the
// PC's UTC clock tie together through Greenwich's sidereal time, and the
// difference between them is the frame's longitude. The sidereal time is
// the local apparent one (as the alignment finds it, see sky/pointing.h),
// so Greenwich's is the apparent one too (ERFA's IAU 2006/2000A, with UT1
// taken as UTC: at most 0.9 s apart).
#pragma once

#include "platform/calendar.h"

// Greenwich apparent sidereal time at a UTC Julian date, hours 0..24.
double greenwich_apparent_sidereal_hours(double jd_utc);
// The east longitude (degrees, -180..180) of a frame whose local apparent
// sidereal time is lst_hours at jd_utc; and back, the local apparent
// sidereal time (hours 0..24) of a frame at that longitude.
double longitude_from_lst(double lst_hours, double jd_utc);
double lst_from_longitude(double longitude_deg, double jd_utc);

// A calendar record and the UTC Julian date, to the millisecond.
double julian_date_of(const SYSTEMTIME& t);
// Seconds since 1970-01-01 UTC of a calendar record.
double unix_seconds_of(const SYSTEMTIME& t);
