// The night as OpenAstronomyLog 2.1: text made safe for XML, the target
// types, the settings and their defaults, and whole documents validated by
// xmllint against the schema (tests/log/oal21).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "log/oal_export.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {
// Built from the source directory given at compile time, not the working directory. validate()
// puts it between single quotes in a shell command, so the path may hold blanks but no single
// quote.
const std::string SCHEMA = std::string(VANTORIX_SOURCE_DIR) + "/tests/log/oal21/oal21.xsd";

// The shell's own lookup answers, its words thrown away: status 0 means found. The schema test
// asks this first, so that a missing tool is named once instead of failing every document.
bool have_xmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// xmllint's verdict on a document: empty when it validates, else its words.
std::string validate(const std::string& xml) {
    // mkstemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/vantorix-oal-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return "no temporary file";
    FILE* f = fdopen(fd, "w");
    // The length comes from the string, not from a terminator: a NUL the exporter let through
    // would reach xmllint and fail there.
    std::fwrite(xml.data(), 1, xml.size(), f);
    // This flushes the text and closes mkstemp's descriptor too. It must come before the command
    // runs, or xmllint could read a file cut short.
    std::fclose(f);
    const std::string out = std::string(name) + ".out";
    // --noout drops the parsed tree, so the .out file holds messages only, and --nonet keeps the
    // verdict from depending on anything fetched over the network.
    const std::string cmd =
        "xmllint --noout --nonet --schema '" + SCHEMA + "' '" + name + "' >'" + out + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream o(out);
    std::string words((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
    std::remove(name);
    std::remove(out.c_str());
    // The exit status decides, not the words, because xmllint also prints a line for a file that
    // validates. A failure without words gets a fixed text, so that a caller comparing with ""
    // still sees it.
    return rc == 0 ? std::string() : words.empty() ? "xmllint failed" : words;
}

// Takes its record by value: busy_night() passes n.front() and gets back a copy with a number of
// its own, while record 1 stays as it was.
LogRecord with_number(LogRecord r, int n) {
    r.number = n;
    return r;
}

// The type goes into description. Constellation and position are the same for every object, so two
// objects differ only in catalog, number, name, type and magnitude.
CatalogObject object(const std::string& cat, int number, const std::string& name, const std::string& type,
                     int mag_tenths = 80) {
    CatalogObject o;
    o.catalog = cat;
    o.number = number;
    o.name = name;
    o.constellation = "Cygnus";
    o.description = type;
    o.mag_tenths = mag_tenths;
    o.ra_hours = 20.98;
    o.dec_deg = 44.33;
    return o;
}

// A night with one record of each kind of target the program makes, the
// types of the catalogs, notes on records and on the night, and texts an
// XML writer must not pass on as they are.
std::vector<LogRecord> busy_night() {
    const char* t = "2027-03-01T21:00:00Z";
    std::vector<LogRecord> n;
    // Fifteen types, which become records 1 to 15. The last is empty, as for an object whose type
    // is not given, and must still come out as a valid target.
    const char* types[] = {"Galaxy", "Open cluster", "Globular cluster", "Planetary nebula", "Bright nebula",
                           "Dark nebula", "Galaxy cluster", "Asterism", "Star", "Multiple star",
                           "Cluster + nebula", "Supernova remnant", "Unknown type", "Open cluster (pair)", ""};
    int k = 0;
    for (const char* type : types) {
        ++k;
        // The number is worked out before the push, so the first record gets 0 + 1 = 1. Each round
        // has its own NGC number and so its own target, and its name carries angle brackets, an
        // ampersand and quotes.
        n.push_back(with_number(
            goto_record(Target::catalog(object("NGC", k, "Name <" + std::to_string(k) + "> & \"co\"", type)), 40,
                        100, "Lakes18", t),
            static_cast<int>(n.size() + 1)));
    }
    // A name with a second designation in brackets: the notes test expects the name M 2 and the
    // alias NGC 7089 from it.
    n.push_back(with_number(goto_record(Target::catalog(object("M", 2, "M 2 (NGC 7089)", "Globular cluster", 65)),
                                        40, 100, "Lakes18", t),
                            static_cast<int>(n.size() + 1)));
    // The same object twice is one target.
    n.push_back(with_number(n.front(), static_cast<int>(n.size() + 1)));
    // Close to both ends of the ranges: 23.99999 hours is 359.99985 degrees, which two decimals
    // would round up to 360.00.
    n.push_back(with_number(goto_record(Target::j2000(23.99999, -89.5), 10, 180, "Lakes18", t),
                            static_cast<int>(n.size() + 1)));
    // Again an angle just short of the full turn, on the night's one scope not called Lakes18,
    // with a bracket in its name.
    n.push_back(with_number(goto_record(Target::altaz(45, 359.99), 45, 359.99, "other]scope", t),
                            static_cast<int>(n.size() + 1)));
    n.push_back(with_number(model_record("Deneb", 20.69, 45.28, 60, 40, "Lakes18", t), static_cast<int>(n.size() + 1)));
    // A model record without coordinates: its target has to validate with no position to give.
    n.push_back(with_number(model_record("goto target", std::nullopt, std::nullopt, 30, 200, "Lakes18", t),
                            static_cast<int>(n.size() + 1)));
    // Control characters, broken UTF-8, CDATA marks, an ampersand already escaped, a noncharacter,
    // a surrogate and a C1 control. The accented letters and the star after "ok:" are sound and
    // must come through, which the notes test looks for.
    const std::string nasty = std::string("ctrl \x01\x02\x1b\x7f, bad UTF-8 \xff\xc3(, ]]> <![CDATA[ & &amp; ") +
                              "\xef\xbf\xbe \xed\xa0\x80 \xc2\x85 ok: d\xc3\xa9j\xc3\xa0 \xe2\x98\x85";
    // The first argument is the number of the record the note belongs to, here the first goto.
    // This note and the next must both end up in that goto's observation.
    n.push_back(with_number(note_record(1, nasty, "Lakes18", "2027-03-01T21:01:00Z"), static_cast<int>(n.size() + 1)));
    n.push_back(with_number(note_record(1, std::string(NOTE_MOST_CHARS, 'w'), "Lakes18", "2027-03-01T21:02:00Z"),
                            static_cast<int>(n.size() + 1)));
    // Number 0 ties the note to no record: it is a note on the night and goes to the session.
    n.push_back(with_number(note_record(0, "clouds from the west", "Lakes18", "2027-03-01T21:03:00Z"),
                            static_cast<int>(n.size() + 1)));
    // The night ends at record 25, so 999 matches nothing. The note must not be lost: it joins the
    // session's comments after the one on the clouds.
    n.push_back(with_number(note_record(999, "on a record the file no longer holds", "Lakes18",
                                        "2027-03-01T21:04:00Z"),
                            static_cast<int>(n.size() + 1)));
    return n;
}
}  // namespace

// Bad bytes vanish with nothing put in their place, so the blanks on both sides stay: "stray
// \x80\xbf continuation" keeps two. xml_text is stricter than XML 1.0, which would allow DEL and
// U+0085.
TEST(OalText, WhatXmlCannotHoldIsLeftOutAndMarkupEscaped) {
    // The NUL row gives its length, 17, since a plain literal would end at the NUL. Its literal is
    // split after \x1b because the "de" of "del" would otherwise be read as more hex digits.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
        {"\"quoted\" 'single'", "&quot;quoted&quot; &apos;single&apos;"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {std::string("nul\0bell\aesc\x1b" "del\x7f", 17), "nulbellescdel"},
        {"d\xc3\xa9j\xc3\xa0 \xe2\x98\x85 \xf0\x9f\x94\xad", "d\xc3\xa9j\xc3\xa0 \xe2\x98\x85 \xf0\x9f\x94\xad"},
        {"cut \xc3", "cut "},
        {"stray \x80\xbf continuation", "stray  continuation"},
        {"overlong \xc0\xaf slash", "overlong  slash"},
        {"surrogate \xed\xa0\x80!", "surrogate !"},
        {"not a character \xef\xbf\xbe\xef\xbf\xbf", "not a character "},
        {"C1 \xc2\x85 control", "C1  control"},
        {"beyond Unicode \xf4\x90\x80\x80", "beyond Unicode "},
    };
    for (const Case& c : cases) EXPECT_EQ(xml_text(c.in), c.out) << c.in;
}

// A match on the first word would not do: "Galaxy" and "Galaxy cluster" differ, while "Open
// cluster (pair)" counts as an open cluster. Types without a fitting element fall to deepSkyNA.
TEST(OalTargets, CatalogTypesGiveTheirOalTypes) {
    struct Case {
        const char* type;
        const char* oal;
    } cases[] = {
        {"Galaxy", "oal:deepSkyGX"},
        {"Galaxy cluster", "oal:deepSkyCG"},
        {"Open cluster", "oal:deepSkyOC"},
        {"Open cluster (pair)", "oal:deepSkyOC"},
        {"Globular cluster", "oal:deepSkyGC"},
        {"Planetary nebula", "oal:deepSkyPN"},
        {"Bright nebula", "oal:deepSkyGN"},
        {"Emission/reflection nebula", "oal:deepSkyGN"},
        {"Supernova remnant", "oal:deepSkyGN"},
        {"Dark nebula", "oal:deepSkyDN"},
        {"Asterism", "oal:deepSkyAS"},
        {"Star", "oal:starTargetType"},
        {"Multiple star", "oal:deepSkyNA"},  // the schema's multiple star needs its components
        {"Cluster + nebula", "oal:deepSkyNA"},
        {"Unknown type", "oal:deepSkyNA"},
    };
    for (const Case& c : cases) EXPECT_EQ(oal_target_type(c.type), c.oal) << c.type;
}

// Section and key names match in either case, blanks around a value go, and a semicolon after it
// starts a comment. A value left blank counts as missing, and the same key in another section is
// not taken.
TEST(OalSettingsFile, KeysOfSectionLogWithDefaults) {
    struct Case {
        const char* what;
        std::string ini;
        OalSettings want;
    } cases[] = {
        {"no file", "", {"Unknown", "Observer", "Unnamed site"}},
        {"blank values", "[Log]\nOBSERVER_NAME=\nOBSERVER_SURNAME=   \nSITE_NAME=\n",
         {"Unknown", "Observer", "Unnamed site"}},
        {"all set", "[log]\nobserver_name=Ada\nOBSERVER_SURNAME= Lovelace \nSITE_NAME=Dark Hill ; my field\n",
         {"Ada", "Lovelace", "Dark Hill"}},
        {"another section's keys", "[Settings]\nOBSERVER_NAME=Bob\n", {"Unknown", "Observer", "Unnamed site"}},
        {"a long name is kept", "[Log]\nSITE_NAME=" + std::string(60, 's') + "\n",
         {"Unknown", "Observer", std::string(60, 's')}},
    };
    for (const Case& c : cases) {
        // The argument is the text of the settings file, not its path, so a missing file is tried
        // as empty text.
        const OalSettings s = oal_settings_from(c.ini);
        EXPECT_EQ(s.observer_name, c.want.observer_name) << c.what;
        EXPECT_EQ(s.observer_surname, c.want.observer_surname) << c.what;
        EXPECT_EQ(s.site_name, c.want.site_name) << c.what;
    }
}

TEST(OalDocument, ValidatesAgainstTheSchema) {
    ASSERT_TRUE(have_xmllint()) << "xmllint is missing: tools/deps.sh test installs libxml2-utils";
    // A default OalSite means that no site is known. The given ones cover both signs of latitude
    // and longitude, and the empty night checks that a document without observations is still
    // valid.
    struct Case {
        const char* what;
        std::vector<LogRecord> records;
        OalSettings who;
        OalSite site;
    } cases[] = {
        {"an empty night, the defaults", {}, OalSettings{}, OalSite{}},
        {"a busy night, the defaults, no site known", busy_night(), OalSettings{}, OalSite{}},
        {"names that are markup", busy_night(), OalSettings{"<Ada> & \"Co\"", "O'Brien \x01", "]]> Hill"},
         OalSite{true, -35.5, -149.1}},
        {"names of nothing XML can hold", busy_night(), OalSettings{"\x01\x02", "\xff", "\x1b"}, OalSite{true, 40, 10}},
        {"only notes", {with_number(note_record(0, "no gotos tonight", "s", "2027-03-01T21:00:00Z"), 1)},
         OalSettings{}, OalSite{}},
    };
    for (const Case& c : cases) {
        const std::string xml = oal_document(c.records, c.who, c.site);
        EXPECT_EQ(validate(xml), "") << c.what << "\n" << xml;
    }
}

// The surname is a blank and a byte that is not UTF-8. With the byte gone only the blank is left,
// so the default can be chosen only after the text has been cleaned.
TEST(OalDocument, NamesOfNothingXmlCanHoldTakeTheDefaults) {
    const std::string xml = oal_document({}, OalSettings{"\x01\x02", " \xff", "\x1b"}, OalSite{});
    EXPECT_NE(xml.find("<name>Unknown</name><surname>Observer</surname>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<name>Unnamed site</name>"), std::string::npos) << xml;
}

TEST(OalDocument, NotesGoWithTheirObservationAndTheNightsWithTheSession) {
    const std::string xml = oal_document(busy_night(), OalSettings{}, OalSite{});
    // The first goto's observation carries both of its notes.
    const size_t obs = xml.find("<observation id=\"observation1\">");
    ASSERT_NE(obs, std::string::npos);
    // Cut at the first closing tag, so that the searches below cannot be met by text from another
    // observation or from the session.
    const std::string first = xml.substr(obs, xml.find("</observation>", obs) - obs);
    EXPECT_NE(first.find("Goto ended on the target at altitude 40.00, azimuth 100.00 degrees (scope Lakes18)."),
              std::string::npos);
    EXPECT_NE(first.find("ok: d\xc3\xa9j\xc3\xa0 \xe2\x98\x85"), std::string::npos);
    EXPECT_NE(first.find(std::string(NOTE_MOST_CHARS, 'w')), std::string::npos);
    // Both notes without a record share one comments element, in the order of the log, with a line
    // break between them.
    EXPECT_NE(xml.find("<comments>clouds from the west\non a record the file no longer holds</comments>"),
              std::string::npos);
    EXPECT_NE(xml.find("<name>M 2</name><alias>NGC 7089</alias>"), std::string::npos);
    EXPECT_NE(xml.find("Centred for the pointing model at altitude 60.00"), std::string::npos);
    // One target for the goto made twice; an observation for each.
    EXPECT_EQ(xml.find("<name>NGC 1</name>"), xml.rfind("<name>NGC 1</name>"));
    // References are counted, not targets: records 1 and 17 are the same goto, so target1 is named
    // twice. The notes on record 1 add no observation.
    size_t seen = 0;
    for (size_t at = xml.find("<target>target1</target>"); at != std::string::npos;
         at = xml.find("<target>target1</target>", at + 1))
        ++seen;
    EXPECT_EQ(seen, 2u);
}

// The export is written beside the log, atomically: a failure leaves an
// earlier export as it was and says why.
TEST(OalExportFile, WrittenBesideTheLogOrLeftAsItWas) {
    TempWorkDir dir;
    NightLog log = open_night_log(dir.path, make_systemtime(2027, 3, 1, 21, 0, 0, 0));
    std::string problem, message;
    ASSERT_EQ(log_goto(log, Target::j2000(1, 2), 40, 50, "s", problem), 0) << problem;
    EXPECT_EQ(oal_export_path(log.path), dir.path + "/NIGHT-2027-03-01.XML");
    ASSERT_EQ(export_night(log.path, OalSettings{}, OalSite{}, message), 0) << message;
    EXPECT_EQ(message, "1 observation written to NIGHT-2027-03-01.XML.");
    std::string first;
    ASSERT_EQ(read_file_head(oal_export_path(log.path), first, 1 << 20), 0);
    EXPECT_EQ(validate(first), "");

    {
        // A record cut short, with too few fields and no line end. The last export of this test
        // counts it as the one damaged line.
        std::ofstream f(log.path, std::ios::app);
        f << "2\tcut";
    }
    ASSERT_EQ(log_note(log, "second", "s", problem), 0) << problem;
    // Every atomic write now fails as on a full disk. The hook stays until it is cleared, so that
    // has to happen before the export that should succeed.
    set_atomic_write_fault([](const std::string&) { return ENOSPC; });
    EXPECT_EQ(export_night(log.path, OalSettings{}, OalSite{}, message), ENOSPC);
    set_atomic_write_fault(nullptr);
    // rfind from position 0 tests the beginning only, which leaves the rest of the message free.
    // 28 is ENOSPC on Linux.
    EXPECT_EQ(message.rfind("Error# 28 saving NIGHT-2027-03-01.XML: No space left on device.", 0), 0u) << message;
    std::string now;
    ASSERT_EQ(read_file_head(oal_export_path(log.path), now, 1 << 20), 0);
    EXPECT_EQ(now, first);
    ASSERT_EQ(export_night(log.path, OalSettings{}, OalSite{}, message), 0) << message;
    // Still one observation: the note added since is not one, and the cut line is left out without
    // stopping the export.
    EXPECT_EQ(message, "1 observation written to NIGHT-2027-03-01.XML. 1 damaged line of the log was left out.");
}
