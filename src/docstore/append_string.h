#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace docstore {

// The writer's growing text buffer. Grows geometrically, so collecting a large text costs linear time.
class AppendString {
  public:
    void AddToString(std::string_view strAdd);
    void AddToString(char c) { AddToString(std::string_view(&c, 1)); }
    // The collected text; the buffer keeps it, so a second call gives the same text.
    std::string ReturnString();
    // Hands the collected text over and leaves the buffer empty.
    std::string Release();

    std::size_t Length() const { return buffer_.size(); }
    std::string_view View() const { return buffer_; }

  private:
    std::string buffer_;
};

}  // namespace docstore
