/*
 * Looks for the catalogs relative to the running executable, or to the working directory when its
 * link cannot be read.
 */
#include "platform/install_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {
bool is_dir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::string catalog_dir() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is spared.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe_dir = ".";
    if (n > 0) {
        buf[n] = '\0';
        exe_dir = buf;
        exe_dir = exe_dir.substr(0, exe_dir.rfind('/'));
    }
    for (const std::string& c : {exe_dir + "/catalogs", exe_dir + "/../share/vantorix/catalogs"})
        if (is_dir(c)) return c;
    // Neither folder exists: callers still get this path.
    return exe_dir + "/../share/vantorix/catalogs";
}
