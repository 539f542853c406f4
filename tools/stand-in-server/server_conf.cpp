#include "server_conf.h"

#include "conf_file.h"

#include <cctype>
#include <cstdlib>
#include <set>
#include <utility>

namespace standin {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

void ReadInto(const std::string& text, ServerConf& conf, std::set<FileId>& seen);

void Import(const std::string& path, ServerConf& conf, std::set<FileId>& seen) {
    FileId id{};
    const std::optional<std::string> text = ReadRegularFile(path, id);
    if (!text) {
        conf.skippedImports.push_back(path);
        return;
    }
    if (seen.insert(id).second) {
        ReadInto(*text, conf, seen);
    }
}

void ReadInto(const std::string& text, ServerConf& conf, std::set<FileId>& seen) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("//", 0) == 0) {
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            continue;
        }
        size_t from = colon + 1;
        while (from < line.size() && IsBlank(line[from])) {
            ++from;
        }
        if (from == line.size()) {
            continue;  // "key:" with nothing after it sets nothing
        }
        const std::string key = Lower(line.substr(0, colon));
        std::string value = line.substr(from);
        if (key == "import") {
            while (!value.empty() && IsBlank(value.back())) {
                value.pop_back();
            }
            Import(value, conf, seen);
        } else {
            conf.values[key] = value;
        }
    }
}

}  // namespace

std::optional<uint16_t> ServerConf::Port(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    // The servers keep the port in 16 bits: whatever atoi gives is cut to that, as they do.
    return static_cast<uint16_t>(std::strtol(found->second.c_str(), nullptr, 10));
}

std::string ServerConf::Host(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) {
        return "";
    }
    const std::string& value = found->second;
    size_t end = 0;
    while (end < value.size() && !IsBlank(value[end]) && value.compare(end, 2, "//") != 0) {
        ++end;
    }
    return value.substr(0, end);
}

std::optional<ServerConf> ReadServerConf(const std::string& path) {
    FileId id{};
    const std::optional<std::string> text = ReadRegularFile(path, id);
    if (!text) {
        return std::nullopt;
    }
    ServerConf conf;
    std::set<FileId> seen{id};
    ReadInto(*text, conf, seen);
    return conf;
}

}  // namespace standin
