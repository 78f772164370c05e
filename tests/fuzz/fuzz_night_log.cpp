// Fuzzes the night's log reader and the export: whatever a damaged file
// holds, each record read writes back as a line that reads the same, and
// the export's text holds nothing XML cannot.
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/night_log.h"
#include "log/oal_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const NightRead night = parse_night_log(text);
    for (const LogRecord& r : night.records) {
        const std::string line = format_log_line(r);
        std::string problem;
        const auto back = parse_log_line(std::string_view(line).substr(0, line.size() - 1), problem);
        if (!back || back->number != r.number || back->text != r.text || back->object != r.object) __builtin_trap();
    }
    const std::string xml = oal_document(night.records, oal_settings_from(text), OalSite{});
    for (unsigned char c : xml)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') __builtin_trap();
    // The escaped text of any bytes holds no markup of its own.
    const std::string escaped = xml_text(text);
    if (escaped.find('<') != std::string::npos || escaped.find('>') != std::string::npos) __builtin_trap();
    return 0;
}
