/*
 * Collects text in one string whose capacity jumps to 196608 or more at the first growth, then at
 * least doubles.
 */
#include "docstore/append_string.h"

#include <algorithm>

namespace docstore {

namespace {

// The first growth step; later steps double the buffer.
constexpr std::size_t kFirstGrowth = 196608;

}  // namespace

void AppendString::AddToString(std::string_view strAdd) {
    std::size_t needed = buffer_.size() + strAdd.size();
    if (needed > buffer_.capacity()) {
        buffer_.reserve(std::max({needed, buffer_.capacity() * 2, kFirstGrowth}));
    }
    buffer_.append(strAdd);
}

std::string AppendString::ReturnString() {
    return buffer_;
}

std::string AppendString::Release() {
    std::string text = std::move(buffer_);
    // A moved-from string has unspecified content, so the clear is what guarantees an empty
    // buffer.
    buffer_.clear();
    return text;
}

}  // namespace docstore
