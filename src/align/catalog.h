// The deep-sky catalogs behind the direct catalog goto.
#pragma once

#include <string>
#include <vector>

// Fills the catalog object fields of the shared record for cat_name and
// cat_number; sets cat_ra_millihours and cat_dec_centideg to 0 when the
// catalog does not hold the object.
void lookup_catalog();

// Loads the shipped catalogs from dir and the user's own USER.CSV (any
// letter case) from the working folder. Each problem (a missing file, a
// malformed line) is one text in problems.
void load_catalogs(const std::string& dir, std::vector<std::string>& problems);
