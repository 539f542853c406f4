/*
 * Stores values in a map of maps whose keys and value names have all passed through Fold, which
 * makes lookups ignore case. ReadString and WriteString put counting, recording and forced failure
 * on top of Get and Set, which tests call directly to leave no trace.
 */
#include "support/fake_registry.h"

#include <cctype>

namespace tamix::testing {

// "Software\Tamix\" becomes "software\tamix". Value names are folded the same way.
std::string FakeRegistry::Fold(std::string_view key) {
    std::string out;
    for (char c : key) {
        // The cast matters: tolower is undefined for negative char values.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!out.empty() && out.back() == '\\') {
        out.pop_back();
    }
    return out;
}

std::optional<std::string> FakeRegistry::ReadString(std::string_view key, std::string_view name) {
    ++Reads;
    ReadNames.emplace_back(name);
    return Get(key, name);
}

bool FakeRegistry::WriteString(std::string_view key, std::string_view name, std::string_view data) {
    // Tested before Set, so a failed write is neither stored nor recorded.
    if (FailWrites) {
        return false;
    }
    Set(key, name, data);
    writes_.push_back(Write{std::string(key), std::string(name), std::string(data)});
    return true;
}

void FakeRegistry::DeleteValue(std::string_view key, std::string_view name) {
    // A find, as operator[] would create the missing key.
    auto k = keys_.find(Fold(key));
    if (k != keys_.end()) {
        k->second.erase(Fold(name));
    }
}

void FakeRegistry::Set(std::string_view key, std::string_view name, std::string_view data) {
    keys_[Fold(key)][Fold(name)] = Value{true, std::string(data)};
}

void FakeRegistry::SetNonString(std::string_view key, std::string_view name) {
    keys_[Fold(key)][Fold(name)] = Value{false, ""};
}

std::optional<std::string> FakeRegistry::Get(std::string_view key, std::string_view name) const {
    auto k = keys_.find(Fold(key));
    if (k == keys_.end()) {
        return std::nullopt;
    }
    auto v = k->second.find(Fold(name));
    // A non-string value reads as missing here, yet Has reports it.
    if (v == k->second.end() || !v->second.IsString) {
        return std::nullopt;
    }
    return v->second.Data;
}

bool FakeRegistry::Has(std::string_view key, std::string_view name) const {
    auto k = keys_.find(Fold(key));
    return k != keys_.end() && k->second.count(Fold(name)) > 0;
}

}  // namespace tamix::testing
