#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/path_text.h"

// A fresh folder under the system's temporary directory, removed with everything in it at the end,
// also when a test left it without write permission.
class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "tamix-test") {
        // A new name made here, not an existing folder taken over (as mkdtemp, which not every
        // system has).
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%06llx",
                          static_cast<unsigned long long>(random() & 0xFFFFFF));
            std::error_code error;
            if (std::filesystem::create_directory(base / (prefix + suffix), error)) {
                path_ = base / (prefix + suffix);
                std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, error);
            }
        }
        if (path_.empty()) {
            throw std::runtime_error("cannot make a temporary folder in " + base.string());
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // A file in it by its relative name (written with "/"), in the system's form.
    std::string File(const std::string& name) const {
        return base::TextOf((path_ / base::PathOf(name)).make_preferred());
    }

    static std::string Read(const std::string& file) {
        std::ifstream in(base::PathOf(file), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::string& file, const std::string& text) {
        std::ofstream(base::PathOf(file), std::ios::binary) << text;
    }

  private:
    std::filesystem::path path_;
};
