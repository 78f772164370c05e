// File access for the calibration and settings files.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Names of the plain files in a folder, sorted.
std::vector<std::string> list_files(const std::string& dir);
// The name of the file in dir that equals name without regard to letter
// case (an exact match first), or empty when there is none.
std::string find_file_nocase(const std::string& dir, const std::string& name);
// Reads at most max_bytes from the start of a regular file. Returns 0, or
// the error number (a folder gives EISDIR).
int read_file_head(const std::string& path, std::string& out, size_t max_bytes);
// Replaces a file whole: writes a temporary file in the same folder,
// flushes and syncs it, and renames it over the old one. Returns 0 or the
// error number; on failure the old file is untouched. A file whose mode has
// no write bit is refused (EACCES), for root too. In a folder that takes no
// new file, an existing file we may write is rewritten in place (written,
// cut to length, synced). Temporary files an interrupted save of the same
// file left behind are removed.
int write_file_atomic(const std::string& path, const std::string& data);
// True when path is a plain file whose mode has no write bit at all.
bool file_is_read_only(const std::string& path);
// Creates a folder and its parents. Returns 0 or the error number.
int make_dirs(const std::string& dir);
// Where VX54.INI lives: $XDG_CONFIG_HOME/vantorix, or ~/.config/vantorix.
std::string config_dir();
std::string error_text(int err);

// Test hook: called between the sync and the rename of an atomic write; a
// non-zero result is taken as the error of the write.
void set_atomic_write_fault(std::function<int(const std::string& temp_path)> fault);
