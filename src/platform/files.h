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
// no write bit is refused (EACCES), for root too. Temporary files an
// interrupted save of the same file left behind are removed.
//
// In a folder that takes no new file, an existing file we may write is
// rewritten in place, and kept whole all the same: its text is first
// copied into the state folder (state_dir()), the room for the new text is
// reserved, and then it is written, cut to length and synced. A write that
// fails puts the old text back, so a failed save leaves the file as it
// was; a write cut short (the program killed) is put back from the copy by
// the next save of that file or by recover_unfinished_saves(). A file
// larger than the process may write (RLIMIT_FSIZE) is refused (EFBIG)
// before anything is written.
//
// detail, when given, gets what the error number alone does not tell (the
// copy that could not be kept, or where the old text waits), else "".
int write_file_atomic(const std::string& path, const std::string& data, std::string* detail = nullptr);

// Appends data to the end of a file (made, 0644 less the umask, when
// missing) and syncs it before returning, so that what was appended
// survives the program killed and the machine losing power. A file whose
// last line was cut short (a write the power took) gets a line end first,
// so that data starts a line of its own. A write that fails part way (a
// full disk, a file-size limit) is cut off again: the file keeps what it
// held. Returns 0 or the error number.
int append_durably(const std::string& path, const std::string& data);

// Where the program keeps what is neither setting nor calibration: the
// copies of files being saved in place. $XDG_STATE_HOME/vantorix, or
// ~/.local/state/vantorix.
std::string state_dir();
// At start: every file whose in-place save was cut short gets back the
// text it had before that save, unless it already holds that text or the
// new one whole (then the copy is simply dropped). Returns one message for
// the user per file put back, or that could not be.
std::vector<std::string> recover_unfinished_saves();
// The same for one file, before it is read for a save: 0, or the error
// (detail says where its old text waits).
int finish_unfinished_save(const std::string& path, std::string* detail = nullptr);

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
// Test hook for the in-place write: called before each of its steps (the
// data goes in pieces of IN_PLACE_PIECE bytes, offset says where each
// starts); a non-zero result is taken as that step's error. put_back is
// the write of the old text after a failure.
enum class InPlaceStep { reserve, write, cut, sync, put_back };
constexpr size_t IN_PLACE_PIECE = 4096;
void set_in_place_write_fault(std::function<int(InPlaceStep step, size_t offset)> fault);
