#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace tamix {

// Splits console input into lines. Each byte is looked at once, however long a line grows; a line
// longer than the limit keeps its first kMaxLine bytes and the rest up to its line end is skipped.
class ConsoleInput {
  public:
    // Bytes as read; complete lines become available through Next.
    void Feed(std::string_view bytes);
    // End of input: a last line without its line end still counts.
    void End();
    // The next complete line, without its line end (nor a CR before it); false when none waits.
    bool Next(std::string& line);
    bool Empty() const { return lines_.empty(); }
    // Lines cut since the last call; the caller says so once per line.
    size_t TakeCutLines();

    static constexpr size_t kMaxLine = 64 * 1024;

  private:
    void Finish();

    std::string partial_;
    bool skipping_ = false;  // past kMaxLine of the current line
    size_t cut_ = 0;
    std::deque<std::string> lines_;
};

}  // namespace tamix
