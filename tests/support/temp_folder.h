#pragma once

#include <stdlib.h>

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
#ifdef _WIN32
        // No mkdtemp there: a random name, taken only when the folder is new.
        std::random_device random;
        for (int attempt = 0; path_.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   (prefix + "-" + std::to_string(random()) + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
            } else if (error || attempt > 100) {
                throw std::runtime_error("cannot make a temporary folder " + base::TextOf(candidate));
            }
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder from " + pattern);
        }
        path_ = pattern;
#endif
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const {
        return path_;
    }
    std::string File(const std::string& name) const {
        return base::TextOf(path_ / base::PathOf(name));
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
