// Fuzzes the calibration record reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calib/cal_files.h"
#include "state/mount_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Calibration cal;
    parse_cal_record(cal, std::string(reinterpret_cast<const char*>(data), size));
    // Whatever was read must write back as one record.
    std::string rec = cal_record(cal);
    if (rec.empty() || rec.back() != '\n') __builtin_trap();
    return 0;
}
