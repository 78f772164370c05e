// The log of the night: a text file in the working folder named by the UTC
// date the program started (NIGHT-2027-03-01.LOG), so that a night past
// midnight stays in one file. Each record is one line, appended and synced
// before the call returns: a kill or a power loss takes at most the record
// being written, and that one is told apart by its checksum.
//
// A line is tab-separated: the record's number, its UTC time, its kind
// (goto, model, note), then key=value fields, the last one crc= (CRC-32 of
// the line before it). Values are escaped (\\, \t, \n, \r, \xHH for the
// other control bytes), so any text stays one line. Keys a reader does not
// know are kept out of its way, so later kinds of target can add fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"
#include "state/target.h"

enum class LogKind {
    GOTO,   // a goto that ended on its target
    MODEL,  // an object centred for the pointing model
    NOTE,   // the user's note on an earlier record
};

struct LogRecord {
    int number = 0;    // 1 for the file's first record
    std::string utc;   // "2027-03-01T21:04:05Z"
    LogKind kind = LogKind::GOTO;
    // What was pointed at (goto, model).
    std::string object;         // "M 57", "NGC 7000", a star's name, "RA 18:53.6 Dec +33:02"
    std::string name;           // the catalog's name of it ("Ring Nebula"), or empty
    std::string catalog;        // "M", "NGC", ... for a catalog object
    int catalog_number = 0;
    std::vector<std::string> also;  // its numbers in other catalogs ("NGC 6720")
    std::string type;           // "Planetary nebula"
    std::string constellation;  // "Lyra"
    std::optional<double> magnitude;
    std::optional<double> ra_hours, dec_deg;  // J2000
    std::optional<double> alt_deg, az_deg;    // where the mount stood
    std::string scope;
    // A note: the record it belongs to (0: the night as a whole), its text.
    int refers_to = 0;
    std::string text;
};

const char* log_kind_name(LogKind k);
// A number with a decimal point whatever the locale ("%.*f" in C's).
std::string log_number(double v, int decimals);

// The record as one line (with its line end) and back. parse_log_line
// gives nothing for a line that is damaged (cut short, its checksum wrong,
// a field that does not read), with the reason in problem.
std::string format_log_line(const LogRecord& r);
std::optional<LogRecord> parse_log_line(std::string_view line, std::string& problem);

// What the log keeps of a goto's target: its designation (a target of any
// kind that carries a name is kept by it), the catalog's fields, the J2000
// place; alt/az where the goto left the mount.
LogRecord goto_record(const Target& target, double alt_deg, double az_deg, const std::string& scope,
                      const std::string& utc);
// An object centred for the pointing model: its name, the J2000 place when
// known, where the mount stood.
LogRecord model_record(const std::string& name, std::optional<double> ra_hours, std::optional<double> dec_deg,
                       double alt_deg, double az_deg, const std::string& scope, const std::string& utc);
LogRecord note_record(int refers_to, const std::string& text, const std::string& scope, const std::string& utc);

// "2027-03-01T21:04:05Z".
std::string log_time(const SYSTEMTIME& utc);
// NIGHT-2027-03-01.LOG.
std::string night_log_name(const SYSTEMTIME& started_utc);

// The whole log read back: the records whole, and one text per line that
// is not ("line 14: cut short - left out").
struct NightRead {
    std::vector<LogRecord> records;
    std::vector<std::string> damaged;
    int error = 0;  // reading the file failed (0: it was read, or is not there yet)
    bool cut = false;  // larger than LOG_MOST_BYTES: the rest was not read
};
NightRead parse_night_log(std::string_view text);
NightRead read_night_log(const std::string& path);
constexpr size_t LOG_MOST_BYTES = 16u << 20;

// The night's log as the program keeps it open: where it is, the numbers so
// far, and the records an append could not write yet (a full disk), which
// go first with the next one.
struct NightLog {
    std::string path;  // empty: no log is kept
    int last_number = 0;
    int last_observation = 0;  // the last goto or model record: what a note belongs to
    std::string last_object;   // its object
    std::vector<std::string> unwritten;
};
// The log of the night that began at started_utc, in dir: the numbers go
// on from the records already there (an earlier start the same night).
NightLog open_night_log(const std::string& dir, const SYSTEMTIME& started_utc);

// Numbers the record, appends it (with any unwritten before it) and syncs
// the file. 0, or the error number with what to tell the user in problem;
// the record is then kept in unwritten and tried again with the next.
int append_log_record(NightLog& log, LogRecord& r, std::string& problem);

// The records an append could not write, tried once more (the program is
// ending). 0, or the error with what to tell in problem.
int write_unwritten(NightLog& log, std::string& problem);

// The calls for whoever finishes a goto or centres a model point: the
// record made and appended with the PC's UTC time now. A log without a
// path does nothing. 0 or the error, as append_log_record.
int log_goto(NightLog& log, const Target& target, double alt_deg, double az_deg, const std::string& scope,
             std::string& problem);
int log_model_point(NightLog& log, const std::string& name, std::optional<double> ra_hours,
                    std::optional<double> dec_deg, double alt_deg, double az_deg, const std::string& scope,
                    std::string& problem);
int log_note(NightLog& log, const std::string& text, const std::string& scope, std::string& problem);

// The longest note a record takes (characters).
constexpr size_t NOTE_MOST_CHARS = 400;
