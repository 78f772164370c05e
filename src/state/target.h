// What a goto is asked to point at, as a value: it goes from whoever names
// it (the slew menu, the direct goto, the link, the model dialogue) to the
// goto engine as an argument.
#pragma once

#include <string>

// An object of one of the catalogs, as the catalog panel shows it.
struct CatalogObject {
    std::string catalog;  // "NGC", "M", "Caldwell", "King", "IC" or "User"
    int number = 0;       // 0: none
    std::string name;
    std::string constellation;
    std::string description;
    std::string chart;        // the Uranometria chart, shown after "Ua#:"
    int mag_tenths = 0;
    int ra_millihours = 0;    // the panel's rounded place
    int dec_centideg = 0;
    double ra_hours = 0;      // J2000 as the catalog file gives it
    double dec_deg = 0;
};

struct Target {
    enum class Kind {
        J2000,    // a fixed place: ra_hours, dec_deg at J2000
        ALTAZ,    // the mount's own angles: alt_deg, az_deg
        CATALOG,  // a catalog object; its place is object's J2000 one
        BODY,     // the Sun, the Moon or a planet (body, sky/bodies' order):
                  // its place is worked out again at each pass and tick;
                  // ra_hours, dec_deg hold it as it was when named
    };
    Kind kind = Kind::J2000;
    double ra_hours = 0;  // J2000 (J2000 and CATALOG)
    double dec_deg = 0;
    double alt_deg = 0;   // ALTAZ
    double az_deg = 0;
    CatalogObject object;  // CATALOG; BODY: what the catalog panel shows of it
    int body = -1;         // BODY
    bool sun_confirmed = false;  // BODY: the Sun, a solar filter confirmed

    static Target j2000(double ra_hours, double dec_deg) {
        Target t;
        t.ra_hours = ra_hours;
        t.dec_deg = dec_deg;
        return t;
    }
    static Target altaz(double alt_deg, double az_deg) {
        Target t;
        t.kind = Kind::ALTAZ;
        t.alt_deg = alt_deg;
        t.az_deg = az_deg;
        return t;
    }
    static Target catalog(const CatalogObject& o) {
        Target t = j2000(o.ra_hours, o.dec_deg);
        t.kind = Kind::CATALOG;
        t.object = o;
        return t;
    }
    static Target body_at(int body, double ra_hours, double dec_deg, const CatalogObject& shown) {
        Target t = j2000(ra_hours, dec_deg);
        t.kind = Kind::BODY;
        t.body = body;
        t.object = shown;
        return t;
    }
    // True when the target has a place on the sky (J2000), which a goto
    // turns into the place of the date.
    bool on_sky() const { return kind != Kind::ALTAZ; }
};
