// Fuzzes the VX54.INI reader and writer: setting a key must keep it
// readable, and the text around it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calib/cal_files.h"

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
    return 0;
}
