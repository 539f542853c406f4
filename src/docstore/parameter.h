#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docstore/name_or_index.h"

namespace docstore {

// A named text attribute of a node or a field. Shared object: collections hold references and lookups
// return the held object.
class Parameter {
  public:
    std::string Name() const { return text_.substr(0, nameLength_); }
    // Trims blanks; a blank left inside raises StoreError 1 / "Name" and keeps the old name.
    void Name(std::string_view Name);
    std::string Value() const { return text_.substr(nameLength_); }
    void Value(std::string_view Value);

    std::string_view NameView() const { return std::string_view(text_).substr(0, nameLength_); }
    std::string_view ValueView() const { return std::string_view(text_).substr(nameLength_); }

  private:
    // The name followed by the value: one small object and at most one allocation per parameter, which
    // matters for documents with many attributes.
    std::string text_;
    size_t nameLength_ = 0;
};
using ParameterPtr = std::shared_ptr<Parameter>;

// Ordered list of parameters; positions are 0-based and dense.
class Parameters {
  public:
    Parameters() = default;
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // By position (a negative one throws std::out_of_range; one past the end gives a new detached
    // parameter) or by name ignoring case (no match gives a new detached parameter).
    ParameterPtr Parameter(const NameOrIndex& NameOrIndex) const;
    // Appends; a refused name removes it again and gives 0 without raising.
    int32_t AddParameter(std::string_view Name, std::string_view Value);
    // False for a bad position; true (and nothing removed) for a name no parameter has.
    bool RemoveParameter(const NameOrIndex& NameOrIndex);

    // The list itself, for the store's own algorithms.
    const std::vector<ParameterPtr>& Items() const { return items_; }
    std::vector<ParameterPtr>& Items() { return items_; }

  private:
    std::vector<ParameterPtr> items_;
};

}  // namespace docstore
