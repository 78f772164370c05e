// Time in one place: everything the program derives from the PC's UTC
// clock. The Julian dates of clock readings; TT, for the apparent place;
// Greenwich apparent sidereal time; and the east longitude of the mount's
// frame from its local apparent sidereal time, and back.
//
// TT follows from UTC through TAI with the leap seconds of the installed
// ERFA (eraUtctai, then eraTaitt), so a new leap second comes with a newer
// liberfa, not with a change here.
//
// UT1 is taken as UTC: the PC knows no DUT1, and the two stay within 0.9 s
// (13.5" of sidereal time). The alignment measures the sidereal time
// itself, so only the longitude worked out from the clock carries it.
//
// The sidereal time is the apparent one (ERFA's IAU 2006/2000A), since the
// road counts right ascension from the true equinox of the date and the
// aligned clock keeps local apparent sidereal time (see sky/pointing.h).
#pragma once

#include "platform/calendar.h"

// Seconds since 1970-01-01 UTC of a calendar record, to the millisecond.
double unix_seconds_of(const SYSTEMTIME& t);
// The UTC Julian date of a count of seconds since 1970-01-01 UTC.
double julian_date_from_unix(double unix_seconds);
// The UTC Julian date of a calendar record, through seconds since 1970.
double julian_date_of(const SYSTEMTIME& t);
// The UTC Julian date the clock in use gives now, straight from the
// calendar record's FILETIME count. The two ways differ in the last bit
// (tens of microseconds) and each keeps its own: the sky of now (the road,
// the alignment's advice) has always had this one, a park's sidereal offset
// the other, and a last bit changes where a whole-second clock reading or
// an ill-conditioned fit falls.
double clock_julian_date();

// How far ERFA's leap-second table vouches for a date's TT - UTC.
enum class LeapTable {
    listed,   // within the table
    dubious,  // ERFA's status +1: a year past the table's end (from 2027
              // with Debian 12's liberfa) or before 1960. Its last value
              // holds until a leap second is announced: used as it is.
    unplaced, // a negative status (or not a number): ERFA cannot place the
              // date at all. The table's last TT - UTC is assumed.
};

// TT of a UTC date.
struct TtDate {
    double jd1 = 0, jd2 = 0;    // the TT Julian date in ERFA's two parts: the UTC day's start, the rest
    double tt_minus_utc_s = 0;  // seconds: TT - TAI, then the leap seconds of TAI - UTC
    LeapTable table = LeapTable::listed;
};
// The PC's clock counts 86400 seconds in every day (it repeats one at a
// leap second), so a day's TT - UTC is the one at its start and steps at
// 0h UTC; UTC's drift within a day before 1972 is left out (milliseconds).
// A date that is not a number gives a TT that is not one either.
TtDate tt_of_utc(double jd_utc);

// Greenwich apparent sidereal time at a UTC Julian date, hours 0..24.
double greenwich_apparent_sidereal_hours(double jd_utc);
// The east longitude (degrees, above -180 up to 180) of a frame whose local
// apparent sidereal time is lst_hours at jd_utc; and back, the local
// apparent sidereal time (hours 0..24) of a frame at that longitude.
double longitude_from_lst(double lst_hours, double jd_utc);
double lst_from_longitude(double longitude_deg, double jd_utc);
