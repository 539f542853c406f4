#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace docstore {

// The argument of every lookup, removal and replacement: a 0-based position or a name. A text that reads
// as a number (optional blanks and sign, digits, an optional fraction and exponent) is a position;
// positions are rounded to the nearest whole number, a half to the even neighbour, and clamped to
// 32 bits.
class NameOrIndex {
  public:
    template <std::integral T>
    NameOrIndex(T position) : isIndex_(true), index_(Clamp(static_cast<double>(position))) {}
    NameOrIndex(double position);
    NameOrIndex(const char* text);
    NameOrIndex(const std::string& text);
    NameOrIndex(std::string_view text);

    bool IsIndex() const { return isIndex_; }
    // The position; meaningful only when IsIndex().
    int32_t Index() const { return index_; }
    // The name as given (not lower-cased); meaningful only when !IsIndex().
    const std::string& Name() const { return name_; }

  private:
    void FromText(std::string_view text);
    static int32_t Clamp(double position);

    bool isIndex_ = false;
    int32_t index_ = 0;
    std::string name_;
};

// The numeric test behind NameOrIndex; on success `value` holds the number read.
bool ReadsAsNumber(std::string_view text, double& value);

// Removes the item of a list of named items that `key` selects: by position (false when out of
// range) or the first whose name equals it ignoring case (true whether or not one does).
template <class Items>
bool RemoveSelected(Items& items, const NameOrIndex& key) {
    if (key.IsIndex()) {
        if (key.Index() < 0 || static_cast<size_t>(key.Index()) >= items.size()) {
            return false;
        }
        items.erase(items.begin() + key.Index());
        return true;
    }
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (base::EqualsIgnoreCase((*it)->NameView(), key.Name())) {
            items.erase(it);
            break;
        }
    }
    return true;
}

}  // namespace docstore
