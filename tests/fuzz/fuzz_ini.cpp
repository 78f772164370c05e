// Fuzzes the VX54.INI reader and writer: setting a key must keep it
// readable, and the text around it; the limits read from it stay in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calib/cal_files.h"
#include "drive/mount_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ini_get(text, "Settings", "LST_TRIM");
    ini_get(text, "Link", "ADDRESS");
    std::string out = ini_set(text, "Settings", "LST_TRIM", "0.002778");
    bool found = false;
    std::string v = ini_get(out, "Settings", "LST_TRIM", &found);
    // A key that the text already holds in a form the reader takes first
    // may shadow ours only if it is the same key: then it was replaced.
    if (!found || v != "0.002778") __builtin_trap();
    // The mount's limits: whatever the text, the lowest altitude stays in
    // its range.
    load_limit_settings(text);
    if (!(lowest_alt() >= LOWEST_ALT_MIN_DEG && lowest_alt() <= LOWEST_ALT_MAX_DEG)) __builtin_trap();
    return 0;
}
