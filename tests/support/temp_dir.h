// A temporary working folder for a test: the test runs inside it, and it is
// removed afterwards. XDG_CONFIG_HOME and XDG_STATE_HOME point into it too,
// so VX54.INI and the copies of in-place saves are written there.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempWorkDir {
public:
    TempWorkDir() {
        char tmpl[] = "/tmp/vantorix-test-XXXXXX";
        path = mkdtemp(tmpl);
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(path);
        const char* x = getenv("XDG_CONFIG_HOME");
        had_xdg = x != nullptr;
        if (x) old_xdg = x;
        setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
        const char* st = getenv("XDG_STATE_HOME");
        had_state = st != nullptr;
        if (st) old_state = st;
        setenv("XDG_STATE_HOME", (path + "/state").c_str(), 1);
    }
    ~TempWorkDir() {
        std::filesystem::current_path(old_cwd);
        if (had_xdg)
            setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (had_state)
            setenv("XDG_STATE_HOME", old_state.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& content) const { std::ofstream(path + "/" + name) << content; }
    std::string read(const std::string& name) const {
        std::ifstream f(path + "/" + name);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path + "/" + name); }
    std::string ini_path() const { return path + "/config/vantorix/VX54.INI"; }
    // Where the program keeps the copy of a file it saves in place.
    std::string state_path() const { return path + "/state/vantorix"; }

    std::string path;

private:
    std::filesystem::path old_cwd;
    std::string old_xdg, old_state;
    bool had_xdg = false, had_state = false;
};
