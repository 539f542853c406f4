#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/conf_imports.h"

namespace tamix {

// The battle configuration's lines as the randomizer sees them.

// A line a rule may change: it does not begin with "/" and holds a ":". Import lines are the
// chain's structure and never count.
bool IsRuleCandidate(std::string_view content);
// All text before the first ":", unchanged (no blanks trimmed).
std::string_view LineName(std::string_view content);
// The value offered for a line: the text between the first and the second ":" when it is a number
// (blanks around it allowed), as its decimal text; nullopt for a comment, a word, a trailing comment,
// a hex value, a second colon.
std::optional<std::string> OfferedValue(std::string_view content);

// Whether a candidate line's current value (the text after its first ":", a trailing "//" comment and
// blanks aside) is a whole number: optional sign, digits. Only such lines are rewritten.
bool HasWholeValue(std::string_view content);

// A rule name the file can hold: letters, digits and "_", as the battle parameters are named.
bool IsRuleName(std::string_view name);
// A bound as the editor boxes take it: an optional minus and digits, at most 9 characters.
bool IsRuleBound(std::string_view text);

// A whole text that is one number (blanks around it allowed): sign, digits, one point.
bool IsNumericText(std::string_view text);

// Low and high of a rule as a run uses them: each text's leading number (0 for none), ordered,
// rounded halves to even. nullopt when either bound, or the width high - low + 1, does not fit in a
// signed 32-bit integer.
struct RuleBounds {
    int32_t low = 0;
    int32_t high = 0;
};
std::optional<RuleBounds> BoundsOf(std::string_view minText, std::string_view maxText);
// low + floor(r * (high - low + 1)), r in [0, 1), kept within [low, high].
int32_t DrawValue(const RuleBounds& bounds, double r);

// The chain's files with some lines replaced; every other byte stays.
class BattleEdit {
  public:
    explicit BattleEdit(const ConfChain& chain) : chain_(chain) {}
    // Replaces the content of chain.lines[index]; its line end stays.
    void Replace(size_t index, std::string content);
    bool Changed(size_t file) const;
    // The content of chain.lines[index], as replaced or as read.
    std::string Content(size_t index) const;
    // The new bytes of a file.
    std::string FileText(size_t file) const;

  private:
    const ConfChain& chain_;
    std::map<size_t, std::string> replaced_;  // line index -> new content
};

}  // namespace tamix
