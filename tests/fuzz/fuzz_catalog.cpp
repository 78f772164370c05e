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
        reset_mount_state();
        set_text(ms.cat_name, "User");
        ms.cat_number = n;
        lookup_catalog();
        if (ms.cat_ra_millihours < 0 || ms.cat_ra_millihours > 24000) __builtin_trap();
        if (ms.cat_dec_centideg < -9000 || ms.cat_dec_centideg > 9000) __builtin_trap();
        if (ms.cat_mag_tenths != MAG_UNKNOWN_TENTHS && (ms.cat_mag_tenths < -300 || ms.cat_mag_tenths > 400))
            __builtin_trap();
        if (!readable(ms.cat_object_name) || !readable(ms.cat_constellation) || !readable(ms.cat_description) ||
            !readable(ms.cat_ua_chart))
            __builtin_trap();
        // Numbers outside the catalog are never found.
        if ((n == 0 || n == 101) && (ms.cat_ra_millihours != 0 || ms.cat_dec_centideg != 0)) __builtin_trap();
    }
    return 0;
}
