/*
 * Keeps the night's log as text, one record a line: number, time, kind, then key=value fields and
 * a checksum, parted by tabs. log_goto, log_model_point and log_note build a record and pass it to
 * append_log_record, which numbers it, formats it and appends it to the file. A line that cannot
 * be written waits in NightLog.unwritten and goes out ahead of the next. Reading goes through
 * parse_log_line, which turns down a damaged line without losing the others. open_night_log comes
 * first: it sets the path, without which nothing is logged, and takes up the numbering from the
 * file.
 */
#include "log/night_log.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "log/catalog_numbers.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {
// The common CRC-32 (that of zip and PNG), a bit at a time: 0u - (c & 1u) is all ones when the low
// bit is set, so the polynomial is mixed in only then. "123456789" gives cbf43926.
uint32_t crc32(std::string_view s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Tabs part the fields and newlines the records, so neither may stand raw in a value. Bytes from
// 0x80 up pass unchanged, which keeps UTF-8 text whole; byte 7 becomes \x07.
std::string escape(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (unsigned char c : v) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char b[5];
                    std::snprintf(b, sizeof b, "\\x%02X", c);
                    out += b;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes escape. It returns false on a backslash at the end, an unknown letter or a bad hex digit,
// and out then holds only the part read so far.
bool unescape(std::string_view v, std::string& out) {
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        if (++i >= v.size()) return false;
        switch (v[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                if (i + 2 >= v.size()) return false;
                const int h = hex_digit(v[i + 1]), l = hex_digit(v[i + 2]);
                if (h < 0 || l < 0) return false;
                out += static_cast<char>(h * 16 + l);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}


bool read_double(std::string_view s, double& v) {
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so 12.5x fails; from_chars also reads inf and nan, which
    // isfinite turns down.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool read_int(std::string_view s, int& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

void field(std::string& line, const char* key, const std::string& value) {
    // An empty value writes no field, and on reading the record keeps its default there.
    if (value.empty()) return;
    line += '\t';
    line += key;
    line += '=';
    line += escape(value);
}

void field(std::string& line, const char* key, const std::optional<double>& v, int decimals) {
    // A value that is no number (a place nobody could work out) is left out:
    // the line must read back.
    if (v && std::isfinite(*v)) field(line, key, log_number(*v, decimals));
}

std::string designation(const CatalogObject& o) {
    if (o.catalog.empty()) return o.name;
    return o.catalog + " " + std::to_string(o.number);
}

std::string hours_minutes(double hours) {
    if (!std::isfinite(hours)) return "?";
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24;
    // Rounded once, to whole tenths of a minute, so that the minutes never print as 60: 12.51 h is
    // 7506 tenths, 12:30.6. Just under 24 h can round to 14400, which is taken back to 00:00.0.
    int tenths = static_cast<int>(std::lround(h * 600));
    if (tenths >= 24 * 600) tenths -= 24 * 600;
    char b[24];
    std::snprintf(b, sizeof b, "%02d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    return b;
}

std::string degrees_minutes(double deg) {
    if (!std::isfinite(deg)) return "?";
    const int m = static_cast<int>(std::lround(std::fabs(deg) * 60));
    char b[24];
    // The sign comes from deg, as the whole degrees lose it below one: -0.5 gives 30 minutes and
    // prints -00:30.
    std::snprintf(b, sizeof b, "%c%02d:%02d", deg < 0 ? '-' : '+', m / 60, m % 60);
    return b;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string now_utc() { return log_time(clock_utc_now()); }

const char* const HEADER = "# vantorix: the log of the night (UTC); one record a line\n";
}  // namespace

std::string log_number(double v, int decimals) {
    // Room for the largest double, which has 309 digits before the point. std::to_chars ignores
    // the locale, so the decimal point stays a point and read_double can read it back.
    char b[400];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(b, r.ptr) : std::string("0");
}

const char* log_kind_name(LogKind k) {
    switch (k) {
        case LogKind::GOTO: return "goto";
        case LogKind::MODEL: return "model";
        case LogKind::NOTE: return "note";
    }
    return "goto";
}

// Fields are left out when empty. parse_log_line takes them by key, in whatever order; a field
// added here needs its key there, or it is passed over on reading.
std::string format_log_line(const LogRecord& r) {
    std::string line = std::to_string(r.number) + '\t' + escape(r.utc) + '\t' + log_kind_name(r.kind);
    field(line, "object", r.object);
    field(line, "name", r.name);
    field(line, "catalog", r.catalog);
    if (r.catalog_number) field(line, "number", std::to_string(r.catalog_number));
    std::string also;
    for (const std::string& a : r.also) also += (also.empty() ? "" : ", ") + a;
    field(line, "also", also);
    field(line, "type", r.type);
    field(line, "con", r.constellation);
    field(line, "mag", r.magnitude, 1);
    field(line, "ra", r.ra_hours, 6);
    field(line, "dec", r.dec_deg, 5);
    field(line, "alt", r.alt_deg, 2);
    field(line, "az", r.az_deg, 2);
    field(line, "scope", r.scope);
    // Written even when 0, which marks a note on the whole night.
    if (r.kind == LogKind::NOTE) field(line, "on", std::to_string(r.refers_to));
    field(line, "text", r.text);
    char crc[16];
    // Taken over the line so far, without the tab before crc=; parse_log_line cuts at the same
    // place.
    std::snprintf(crc, sizeof crc, "%08x", crc32(line));
    return line + "\tcrc=" + crc + "\n";
}

std::optional<LogRecord> parse_log_line(std::string_view line, std::string& problem) {
    // The checksum and the length test below know no carriage return, so one added at the line's
    // end must go first.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t at = line.rfind("\tcrc=");
    // 13 is the tab, crc= and eight hex digits; a line that has lost its end fails here.
    if (at == std::string_view::npos || line.size() - at != 13) {
        problem = "cut short";
        return std::nullopt;
    }
    uint32_t want = 0;
    const std::string_view hex = line.substr(at + 5);
    const auto rc = std::from_chars(hex.data(), hex.data() + hex.size(), want, 16);
    // Checked before the fields are read, so a changed byte is reported as damage and not taken
    // for a value.
    if (rc.ec != std::errc() || rc.ptr != hex.data() + hex.size() || crc32(line.substr(0, at)) != want) {
        problem = "its checksum does not match";
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = line.substr(0, at);
    for (;;) {
        const size_t tab = rest.find('\t');
        parts.push_back(rest.substr(0, tab));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    LogRecord r;
    if (parts.size() < 3 || !read_int(parts[0], r.number) || r.number < 1 || !unescape(parts[1], r.utc)) {
        problem = "its number or time does not read";
        return std::nullopt;
    }
    if (parts[2] == "goto") r.kind = LogKind::GOTO;
    else if (parts[2] == "model") r.kind = LogKind::MODEL;
    else if (parts[2] == "note") r.kind = LogKind::NOTE;
    else {
        problem = "its kind is not known";
        return std::nullopt;
    }
    for (size_t i = 3; i < parts.size(); ++i) {
        // The first = ends the key and later ones belong to the value: text=a=b gives a=b.
        const size_t eq = parts[i].find('=');
        if (eq == std::string_view::npos) {
            problem = "a field without a value";
            return std::nullopt;
        }
        const std::string_view key = parts[i].substr(0, eq);
        std::string value;
        if (!unescape(parts[i].substr(eq + 1), value)) {
            problem = "a value does not read";
            return std::nullopt;
        }
        bool ok = true;
        double d = 0;
        // Sets the field only when the number reads; ok then decides below whether the whole line
        // is turned down.
        auto real = [&](std::optional<double>& into) {
            ok = read_double(value, d);
            if (ok) into = d;
        };
        if (key == "object") r.object = value;
        else if (key == "name") r.name = value;
        else if (key == "catalog") r.catalog = value;
        else if (key == "number") ok = read_int(value, r.catalog_number);
        else if (key == "also") {
            // Splits at the ", " that format_log_line joins with: "NGC 1, IC 2" gives two entries.
            for (size_t at = 0; at <= value.size();) {
                const size_t comma = value.find(", ", at);
                r.also.push_back(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                if (comma == std::string::npos) break;
                at = comma + 2;
            }
        } else if (key == "type") r.type = value;
        else if (key == "con") r.constellation = value;
        else if (key == "mag") real(r.magnitude);
        else if (key == "ra") real(r.ra_hours);
        else if (key == "dec") real(r.dec_deg);
        else if (key == "alt") real(r.alt_deg);
        else if (key == "az") real(r.az_deg);
        else if (key == "scope") r.scope = value;
        else if (key == "on") ok = read_int(value, r.refers_to);
        else if (key == "text") r.text = value;
        // Any other key belongs to a later kind of record: passed over.
        if (!ok) {
            problem = "the value of " + std::string(key) + " does not read";
            return std::nullopt;
        }
    }
    return r;
}

LogRecord goto_record(const Target& target, double alt_deg, double az_deg, const std::string& scope,
                      const std::string& utc) {
    LogRecord r;
    r.kind = LogKind::GOTO;
    r.utc = utc;
    r.scope = scope;
    r.alt_deg = alt_deg;
    r.az_deg = az_deg;
    const CatalogObject& o = target.object;
    // The object's text holds the place asked for, while r.alt_deg and r.az_deg hold what the
    // caller passed in.
    if (target.kind == Target::Kind::ALTAZ) {
        r.object = "Alt " + log_number(target.alt_deg, 2) + " Az " + log_number(target.az_deg, 2);
    } else if (!o.catalog.empty() || !o.name.empty()) {
        // A catalog object, or any target that carries a name of its own.
        r.object = designation(o);
        // With no catalog the designation is the name itself, which is then not repeated.
        if (o.name != r.object) r.name = o.name;
        r.catalog = o.catalog;
        r.catalog_number = o.number;
        r.type = o.description;
        r.constellation = o.constellation;
        // Only 1 to 998 tenths become a magnitude (88 gives 8.8); anything else leaves it unset
        // and off the line.
        if (o.mag_tenths > 0 && o.mag_tenths < 999) r.magnitude = o.mag_tenths * 0.1;
        r.ra_hours = target.ra_hours;
        r.dec_deg = target.dec_deg;
    } else {
        r.object = "RA " + hours_minutes(target.ra_hours) + " Dec " + degrees_minutes(target.dec_deg);
        r.ra_hours = target.ra_hours;
        r.dec_deg = target.dec_deg;
    }
    return r;
}

LogRecord model_record(const std::string& name, std::optional<double> ra_hours, std::optional<double> dec_deg,
                       double alt_deg, double az_deg, const std::string& scope, const std::string& utc) {
    LogRecord r;
    r.kind = LogKind::MODEL;
    r.utc = utc;
    r.object = name;
    r.ra_hours = ra_hours;
    r.dec_deg = dec_deg;
    r.alt_deg = alt_deg;
    r.az_deg = az_deg;
    r.scope = scope;
    return r;
}

LogRecord note_record(int refers_to, const std::string& text, const std::string& scope, const std::string& utc) {
    LogRecord r;
    r.kind = LogKind::NOTE;
    r.utc = utc;
    r.refers_to = refers_to;
    r.text = text;
    r.scope = scope;
    return r;
}

std::string log_time(const SYSTEMTIME& t) {
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return b;
}

// The name depends on the date alone, so two runs started on the same UTC date share a file.
// open_night_log builds it once, and a night that passes midnight stays in one file.
std::string night_log_name(const SYSTEMTIME& t) {
    char b[64];
    std::snprintf(b, sizeof b, "NIGHT-%04d-%02d-%02d.LOG", t.wYear, t.wMonth, t.wDay);
    return b;
}

// Takes each line on its own: a bad one goes to damaged with its line number, counted over blank
// and # lines too, and the next is read as usual. A last line without a newline is parsed like the
// others.
NightRead parse_night_log(std::string_view text) {
    NightRead out;
    int line_no = 0;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        if (line.empty() || line == "\r" || line.front() == '#') continue;
        std::string problem;
        if (std::optional<LogRecord> r = parse_log_line(line, problem))
            out.records.push_back(std::move(*r));
        else
            out.damaged.push_back("line " + std::to_string(line_no) + ": " + problem + " - left out");
    }
    return out;
}

NightRead read_night_log(const std::string& path) {
    std::string text;
    // One byte beyond the limit is asked for, so that a file of exactly the limit does not count
    // as cut.
    const int err = read_file_head(path, text, LOG_MOST_BYTES + 1);
    if (err == ENOENT) return {};
    if (err) {
        NightRead r;
        r.error = err;
        return r;
    }
    bool cut = false;
    if (text.size() > LOG_MOST_BYTES) {
        text.resize(LOG_MOST_BYTES);
        // Back to the end of the last whole line, or the one cut through would count as damaged;
        // with no newline at all nothing is kept.
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        cut = true;
    }
    NightRead r = parse_night_log(text);
    r.cut = cut;
    return r;
}

NightLog open_night_log(const std::string& dir, const SYSTEMTIME& started_utc) {
    NightLog log;
    log.path = (dir.empty() ? std::string(".") : dir) + "/" + night_log_name(started_utc);
    const NightRead earlier = read_night_log(log.path);
    for (const LogRecord& r : earlier.records) {
        if (r.number > log.last_number) log.last_number = r.number;
        if (r.kind != LogKind::NOTE) {
            log.last_observation = r.number;
            log.last_object = r.object;
        }
    }
    // A damaged line still took its number.
    log.last_number += static_cast<int>(earlier.damaged.size());
    return log;
}

int append_log_record(NightLog& log, LogRecord& r, std::string& problem) {
    problem.clear();
    if (log.path.empty()) return 0;
    // Numbered before formatting, since the checksum covers the number. A failed write does not
    // give the number back: the waiting line already carries it.
    r.number = ++log.last_number;
    log.unwritten.push_back(format_log_line(r));
    // Done before the write and whether or not it succeeds, so a note that follows refers to this
    // record; a note itself changes neither.
    if (r.kind != LogKind::NOTE) {
        log.last_observation = r.number;
        log.last_object = r.object;
    }
    std::string text, head;
    // One byte tells a new or empty file, which gets the header, from one already begun. On any
    // other read error no header is added and the append is still tried.
    const int looked = read_file_head(log.path, head, 1);
    if (looked == ENOENT || (looked == 0 && head.empty())) text = HEADER;
    for (const std::string& l : log.unwritten) text += l;
    const int err = append_durably(log.path, text);
    if (err) {
        const size_t n = log.unwritten.size();
        problem = "Error# " + std::to_string(err) + " writing " + base_name(log.path) + ": " +
                  error_text(err) + ". " +
                  (n == 1 ? std::string("The record is kept") : std::to_string(n) + " records are kept") +
                  " and written with the next.";
        return err;
    }
    // Cleared only once the append has succeeded; sooner, a failure would lose the records.
    log.unwritten.clear();
    return 0;
}

// Tries again to write what waits, without a new record. The lines go out as first formatted, with
// their numbers and checksums; on a failure they stay in the list.
int write_unwritten(NightLog& log, std::string& problem) {
    problem.clear();
    if (log.path.empty() || log.unwritten.empty()) return 0;
    std::string text;
    for (const std::string& l : log.unwritten) text += l;
    const int err = append_durably(log.path, text);
    if (err) {
        problem = std::to_string(log.unwritten.size()) + " record(s) of the night's log could not be written: Error# " +
                  std::to_string(err) + " writing " + base_name(log.path) + ": " + error_text(err) + ".";
        return err;
    }
    log.unwritten.clear();
    return 0;
}

int log_goto(NightLog& log, const Target& target, double alt_deg, double az_deg, const std::string& scope,
             std::string& problem) {
    // append_log_record asks this again; asking here spares the search through the catalogs.
    if (log.path.empty()) return 0;
    LogRecord r = goto_record(target, alt_deg, az_deg, scope, now_utc());
    if (!target.object.catalog.empty()) r.also = other_catalog_numbers(target.object);
    return append_log_record(log, r, problem);
}

int log_model_point(NightLog& log, const std::string& name, std::optional<double> ra_hours,
                    std::optional<double> dec_deg, double alt_deg, double az_deg, const std::string& scope,
                    std::string& problem) {
    if (log.path.empty()) return 0;
    LogRecord r = model_record(name, ra_hours, dec_deg, alt_deg, az_deg, scope, now_utc());
    return append_log_record(log, r, problem);
}

int log_note(NightLog& log, const std::string& text, const std::string& scope, std::string& problem) {
    if (log.path.empty()) return 0;
    LogRecord r = note_record(log.last_observation, text, scope, now_utc());
    return append_log_record(log, r, problem);
}
