// Fuzzes the calibration record reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calib/cal_files.h"
#include "state/mount_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_mount_state();
    parse_cal_record(std::string(reinterpret_cast<const char*>(data), size));
    // Whatever was read must write back as one record.
    std::string rec = cal_record();
    if (rec.empty() || rec.back() != '\n') __builtin_trap();
    return 0;
}
