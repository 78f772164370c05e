// The deep-sky catalogs behind the direct catalog goto.
//
// Each catalog is a CSV file with the header
//   number,name,constellation,type,magnitude,ra_hours,dec_deg,chart
// (see catalogs/README.md). The shipped catalogs live in the catalog folder;
// the user's own, USER.CSV, in the working folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/target.h"

// cat_mag_tenths for an object whose magnitude nobody gives (shown as 99.9).
constexpr int MAG_UNKNOWN_TENTHS = 999;

// The object numbered number in the named catalog (any letter case), or
// nothing when the catalog does not hold it.
std::optional<CatalogObject> find_catalog_object(const std::string& catalog, int number);

// Every object the named catalog holds, in the order of their numbers
// (nothing for a name that is no catalog): what a search by name reads.
std::vector<CatalogObject> catalog_objects(const std::string& catalog);

// Loads the shipped catalogs from dir and the user's own USER.CSV (any
// letter case) from the working folder. Each problem (a missing file, a
// malformed line) is one text in problems.
void load_catalogs(const std::string& dir, std::vector<std::string>& problems);
// The same with the user's catalog looked for in user_dir.
void load_catalogs(const std::string& dir, const std::string& user_dir, std::vector<std::string>& problems);

// Reads text as the user's catalog (as if it were USER.CSV), leaving the
// shipped catalogs as they are.
void load_user_catalog_text(const std::string& text, std::vector<std::string>& problems);

// The chart of the first edition of the Uranometria 2000.0 atlas (1 to 473)
// that holds a J2000 position.
int uranometria_chart(double ra_hours, double dec_deg);
