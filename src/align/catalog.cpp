#include "align/catalog.h"

#include "shell/mount_state.h"

// Not built yet: every lookup reports not found.
void lookup_catalog() {
    ms.cat_ra_millihours = 0;
    ms.cat_dec_centideg = 0;
}

void load_catalogs(const std::string&, std::vector<std::string>&) {}
