// Fuzzes the catalog reader with the user's catalog: any content
// must load without a crash, report its problems in bounded, readable
// texts, and leave only objects that can be shown and slewed to.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "state/mount_state.h"

namespace {
bool readable(const char* field) {
    size_t n = strnlen(field, TEXT_LEN);
    if (n >= TEXT_LEN) return false;
    for (size_t i = 0; i < n; ++i)
        if (field[i] < 32 || field[i] > 126) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> problems;
    load_user_catalog_text(std::string(reinterpret_cast<const char*>(data), size), problems);
    // At most twenty lines listed and one count of the rest.
    if (problems.size() > 21) __builtin_trap();
    for (const std::string& p : problems) {
        if (p.empty() || p.size() > 200) __builtin_trap();
        for (char c : p)
            if (c < 32 || c > 126) __builtin_trap();
    }
    for (int n = 0; n <= 101; ++n) {
        const CatalogObject o = find_catalog_object("User", n).value_or(CatalogObject{});
        if (o.ra_millihours < 0 || o.ra_millihours > 24000) __builtin_trap();
        if (o.dec_centideg < -9000 || o.dec_centideg > 9000) __builtin_trap();
        if (o.mag_tenths != MAG_UNKNOWN_TENTHS && (o.mag_tenths < -300 || o.mag_tenths > 400))
            __builtin_trap();
        if (!readable(o.name.c_str()) || !readable(o.constellation.c_str()) || !readable(o.description.c_str()) ||
            !readable(o.chart.c_str()))
            __builtin_trap();
        // Numbers outside the catalog are never found.
        if ((n == 0 || n == 101) && (o.ra_millihours != 0 || o.dec_centideg != 0)) __builtin_trap();
    }
    return 0;
}
