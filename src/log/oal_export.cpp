/*
 * Turns a night's log into one OpenAstronomyLog XML document and writes it beside the log.
 * export_night reads the records, oal_document builds the whole text in memory, and the result is
 * saved in one go. Observers, site, session and targets come before the observations, which point
 * back to them by id, so those ids must match across the document. Text passes raw between the
 * helpers and is escaped once, when element wraps it; escaping it earlier would turn & into
 * &amp;amp;.
 */
#include "log/oal_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "calib/cal_files.h"
#include "platform/files.h"

namespace {
// Strips spaces and tabs from both ends; a string of nothing else comes back empty.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The length of the UTF-8 sequence at s[i] that XML 1.0 may hold, or 0.
size_t xml_char_length(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A single byte passes from 0x20 up, plus tab and line ends; DEL is dropped with the control
    // bytes.
    if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0x7F ? 1 : 0;
    size_t n;
    uint32_t cp;
    // The lead byte gives the length and the top bits. 0x80 to 0xC1 cannot start a valid sequence,
    // and above 0xF4 lies beyond Unicode.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
        cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest code point that needs n bytes, indexed by n. E0 80 AF decodes to 0x2F, below
    // 0x800, and is refused as overlong.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF) return 0;            // overlong, beyond Unicode
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;             // surrogates
    if (cp == 0xFFFE || cp == 0xFFFF) return 0;             // no characters
    if (cp >= 0x80 && cp <= 0x9F) return 0;                 // C1 controls: as control bytes
    return n;
}

// Escapes the text but not the tag name, so name must be a plain literal.
std::string element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + xml_text(text) + "</" + name + ">";
}

// Six decimals of a degree are about 0.004 arcseconds. log_number keeps the decimal point whatever
// the locale, as XML readers expect.
std::string angle(const char* name, double deg) {
    return std::string("<") + name + " unit=\"deg\">" + log_number(deg, 6) + "</" + name + ">";
}

// Starts with a space because oal_document appends it to a sentence; without both angles it is
// empty and the sentence still reads whole.
std::string mount_place(const LogRecord& r) {
    if (!r.alt_deg || !r.az_deg) return {};
    return " at altitude " + log_number(*r.alt_deg, 2) + ", azimuth " + log_number(*r.az_deg, 2) + " degrees";
}

// A name as XML holds it, or the default when nothing of it is left.
std::string name_or(const std::string& name, const std::string& fallback) {
    // Tests the escaped form, since a name made only of dropped bytes would otherwise give an
    // empty element, but returns the raw name for element to escape.
    return trimmed(xml_text(name)).empty() ? fallback : name;
}

// Two records share a target only when the object and both coordinates agree to six decimals. The
// separator keeps the fields apart, and a missing coordinate stays distinct from 0.
std::string target_key(const LogRecord& r) {
    return r.object + "\x1f" + (r.ra_hours ? std::to_string(*r.ra_hours) : "") + "\x1f" +
           (r.dec_deg ? std::to_string(*r.dec_deg) : "");
}

// The other designations of a target: its numbers in the other catalogs,
// the name itself when it is no designation of the object, and what stands
// in the name's brackets ("M 2 (NGC 7089)").
std::vector<std::string> aliases(const LogRecord& r) {
    std::vector<std::string> out;
    auto add = [&](const std::string& a) {
        // Skips empties, the object's own designation and repeats, keeping the order of first
        // appearance.
        if (!a.empty() && a != r.object && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    };
    for (const std::string& a : r.also) add(a);
    if (r.name.empty()) return out;
    const size_t open = r.name.find(" (");
    const std::string head = open == std::string::npos ? r.name : r.name.substr(0, open);
    add(head);
    // For "M 2 (NGC 7089)" open is 3 and the size 14, so 8 characters from position 5 give "NGC
    // 7089". The closing bracket guarantees size is at least open + 3, so the length cannot wrap
    // below zero.
    if (open != std::string::npos && r.name.back() == ')') add(r.name.substr(open + 2, r.name.size() - open - 3));
    return out;
}

std::string target_xml(const LogRecord& r, const std::string& id) {
    // The catalog field decides whether a target is typed, because oal_target_type gives deepSkyNA
    // even for empty text.
    const std::string type = r.catalog.empty() ? std::string() : oal_target_type(r.type);
    std::string x = "    <target id=\"" + id + "\"";
    if (!type.empty()) x += " xsi:type=\"" + type + "\"";
    x += ">";
    x += element("datasource", r.catalog.empty() ? std::string("vantorix") : "vantorix catalog " + r.catalog);
    x += element("name", r.object.empty() ? std::string("unnamed") : r.object);
    for (const std::string& a : aliases(r)) x += element("alias", a);
    if (r.ra_hours && r.dec_deg) {
        // Hours become degrees in 0 to 360: 24 h wraps to 0, and -1 h gives -15, then 345.
        double ra = std::fmod(*r.ra_hours * 15, 360.0);
        if (ra < 0) ra += 360;
        x += "<position>" + angle("ra", ra) + angle("dec", *r.dec_deg) + "</position>";
    }
    if (!r.constellation.empty()) x += element("constellation", r.constellation);
    // The magnitude elements belong to the typed targets, so an untyped one goes without; stars
    // use a different tag from deep-sky objects.
    if (r.magnitude && !type.empty()) {
        const char* tag = type == "oal:starTargetType" ? "apparentMag" : "visMag";
        x += std::string("<") + tag + ">" + log_number(*r.magnitude, 1) + "</" + tag + ">";
    }
    return x + "</target>\n";
}
}  // namespace

OalSettings oal_settings_from(const std::string& ini_text) {
    OalSettings s;
    // Only a value with something in it replaces the default already in the struct.
    auto take = [&](const char* key, std::string& into) {
        const std::string v = trimmed(ini_get(ini_text, "Log", key, nullptr, 80));
        if (!v.empty()) into = v;
    };
    take("OBSERVER_NAME", s.observer_name);
    take("OBSERVER_SURNAME", s.observer_surname);
    take("SITE_NAME", s.site_name);
    return s;
}

std::string xml_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = xml_char_length(s, i);
        if (n == 0) {
            // Only one byte is skipped, so reading resumes at the next possible start. In E2 82
            // followed by A, both broken bytes go and the A stays.
            ++i;
            continue;
        }
        switch (s[i]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

// Exact names are tested first, then fragments. The order matters: "+" must come before "Open
// cluster", or a cluster with its nebula would count as a plain cluster, and "Planetary nebula"
// before the general nebula test.
std::string oal_target_type(const std::string& t) {
    auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
    if (t == "Galaxy") return "oal:deepSkyGX";
    if (t == "Galaxy cluster") return "oal:deepSkyCG";
    if (t == "Globular cluster") return "oal:deepSkyGC";
    if (t == "Planetary nebula") return "oal:deepSkyPN";
    if (t == "Dark nebula") return "oal:deepSkyDN";
    if (t == "Asterism") return "oal:deepSkyAS";
    if (t == "Star") return "oal:starTargetType";
    if (has("+")) return "oal:deepSkyNA";  // a cluster with its nebula
    if (has("Open cluster")) return "oal:deepSkyOC";
    if (has("nebula") || has("Nebula") || has("remnant")) return "oal:deepSkyGN";
    return "oal:deepSkyNA";
}

std::string oal_document(const std::vector<LogRecord>& records, const OalSettings& who, const OalSite& site) {
    // Notes go with the record they name; a note on no record of the file,
    // or on the night, goes with the session.
    std::map<int, std::vector<const LogRecord*>> notes;
    // Filled before the notes are sorted, so a note finds its record wherever either stands. The
    // maps hold pointers into records, which must stay unchanged while the document is built.
    std::map<int, const LogRecord*> by_number;
    for (const LogRecord& r : records)
        if (r.kind != LogKind::NOTE) by_number[r.number] = &r;
    std::vector<const LogRecord*> night_notes;
    for (const LogRecord& r : records) {
        if (r.kind != LogKind::NOTE) continue;
        if (by_number.count(r.refers_to))
            notes[r.refers_to].push_back(&r);
        else
            night_notes.push_back(&r);
    }

    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oal:observations version=\"2.1\" xmlns:oal=\"http://groups.google.com/group/openastronomylog\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://groups.google.com/group/openastronomylog oal21.xsd\">\n";
    const OalSettings fallback;
    x += "  <observers>\n    <observer id=\"observer\">" +
         element("name", name_or(who.observer_name, fallback.observer_name)) +
         element("surname", name_or(who.observer_surname, fallback.observer_surname)) + "</observer>\n  </observers>\n";
    // An unknown place is written as 0, 0 so that the elements are still there. The time zone is 0
    // because the log's times are UTC.
    x += "  <sites>\n    <site id=\"site\">" + element("name", name_or(who.site_name, fallback.site_name)) +
         angle("longitude", site.known ? site.longitude_deg : 0) +
         angle("latitude", site.known ? site.latitude_deg : 0) + "<timezone>0</timezone></site>\n  </sites>\n";

    // Guards front() and back() below: an empty log gives an empty sessions element.
    const bool session = !records.empty();
    x += "  <sessions>\n";
    if (session) {
        std::string scopes;
        // Lists each scope once. The separators around both strings make whole names match, so
        // "A1" is not taken as present in "A10".
        for (const LogRecord& r : records)
            if (!r.scope.empty() && (", " + scopes + ", ").find(", " + r.scope + ", ") == std::string::npos)
                scopes += (scopes.empty() ? "" : ", ") + r.scope;
        std::string comments;
        for (const LogRecord* n : night_notes) comments += (comments.empty() ? "" : "\n") + n->text;
        x += "    <session id=\"session\">" + element("begin", records.front().utc) +
             element("end", records.back().utc) + "<site>site</site>";
        if (!scopes.empty()) x += element("equipment", "vantorix, scope " + scopes);
        if (!comments.empty()) x += element("comments", comments);
        x += "</session>\n";
    }
    x += "  </sessions>\n";

    std::map<std::string, std::string> target_ids;
    // Collected separately in one pass, since all the targets must precede the first observation.
    std::string targets, observations;
    for (const LogRecord& r : records) {
        if (r.kind == LogKind::NOTE) continue;
        const std::string key = target_key(r);
        auto it = target_ids.find(key);
        if (it == target_ids.end()) {
            // The id takes the map's size before the insert, so targets are numbered from 1 in
            // order of first appearance.
            const std::string id = "target" + std::to_string(target_ids.size() + 1);
            it = target_ids.emplace(key, id).first;
            targets += target_xml(r, id);
        }
        std::string what = (r.kind == LogKind::GOTO ? "Goto ended on the target" : "Centred for the pointing model") +
                           mount_place(r) + (r.scope.empty() ? std::string() : " (scope " + r.scope + ")") + ".";
        for (const LogRecord* n : notes[r.number]) what += "\n" + n->text;
        // Uses the log's own record number, so the ids have gaps where notes or left-out lines
        // stood.
        observations += "  <observation id=\"observation" + std::to_string(r.number) +
                        "\"><observer>observer</observer><site>site</site>";
        if (session) observations += "<session>session</session>";
        observations += "<target>" + it->second + "</target>" + element("begin", r.utc) +
                        "<result>" + element("description", what) + "</result></observation>\n";
    }
    x += "  <targets>\n" + targets + "  </targets>\n";
    x += "  <scopes/>\n  <eyepieces/>\n  <lenses/>\n  <filters/>\n  <imagers/>\n";
    x += observations;
    x += "</oal:observations>\n";
    return x;
}

std::string oal_export_path(const std::string& log_path) {
    const size_t slash = log_path.rfind('/');
    const size_t dot = log_path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/NIGHT" becomes "a.b/NIGHT.XML", not
    // "a.XML".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return log_path + ".XML";
    return log_path.substr(0, dot) + ".XML";
}

int export_night(const std::string& log_path, const OalSettings& who, const OalSite& site, std::string& message) {
    const NightRead night = read_night_log(log_path);
    const std::string out = oal_export_path(log_path);
    const size_t slash = out.rfind('/');
    const std::string out_name = slash == std::string::npos ? out : out.substr(slash + 1);
    // Returns before anything is written, so an earlier export stays as it was. A log that does
    // not exist yet is no error and exports with 0 observations.
    if (night.error) {
        message = "Error# " + std::to_string(night.error) + " reading the log: " + error_text(night.error) +
                  ". Nothing was exported.";
        return night.error;
    }
    std::string detail;
    const int err = write_file_atomic(out, oal_document(night.records, who, site), &detail);
    if (err) {
        message = "Error# " + std::to_string(err) + " saving " + out_name + ": " + error_text(err) + "." +
                  (detail.empty() ? "" : " " + detail);
        return err;
    }
    int observed = 0;
    for (const LogRecord& r : night.records)
        if (r.kind != LogKind::NOTE) ++observed;
    message = std::to_string(observed) + (observed == 1 ? " observation" : " observations") + " written to " +
              out_name + ".";
    // Damaged lines and a cut log do not fail the export; the message tells the user what is
    // missing, and the result is still 0.
    if (!night.damaged.empty())
        message += " " + std::to_string(night.damaged.size()) +
                   (night.damaged.size() == 1 ? " damaged line of the log was" : " damaged lines of the log were") +
                   " left out.";
    if (night.cut) message += " The log is larger than 16 MB: only its first 16 MB were read.";
    return 0;
}
