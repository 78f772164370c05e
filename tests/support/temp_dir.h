// A temporary working folder for a test: the test runs inside it, and it is
// removed afterwards. XDG_CONFIG_HOME points into it too, so VX54.INI is
// written there.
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
    }
    ~TempWorkDir() {
        std::filesystem::current_path(old_cwd);
        if (had_xdg)
            setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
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

    std::string path;

private:
    std::filesystem::path old_cwd;
    std::string old_xdg;
    bool had_xdg = false;
};
