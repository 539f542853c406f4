#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docstore/name_or_index.h"
#include "docstore/parameter.h"

namespace docstore {

// A named value with parameters of its own. The value is kept escaped (EscapeMarkup) and read back
// unescaped, so "&lt;" set in a value reads back as "<".
class Field {
  public:
    Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::string& EncodePassword() const;
    void EncodePassword(std::string_view Password);
    int32_t CryptType() const { return cryptType_; }
    void CryptType(int32_t CryptType) { cryptType_ = CryptType; }
    std::string Name() const { return text_.substr(0, nameLength_); }
    // Trims blanks; a blank left inside raises StoreError 1 / "Name" and keeps the old name.
    void Name(std::string_view Name);
    std::string Value() const;
    void Value(std::string_view Value);
    docstore::Parameters& Parameters() { return parameters_; }
    const docstore::Parameters& Parameters() const { return parameters_; }

    std::string_view NameView() const { return std::string_view(text_).substr(0, nameLength_); }
    // The escaped form as stored (what the writer puts between the tags).
    std::string_view StoredValue() const { return std::string_view(text_).substr(nameLength_); }
    bool HasValue() const { return text_.size() > nameLength_; }

  private:
    std::string text_;  // the name followed by the stored value, kept small for large documents
    uint32_t nameLength_ = 0;
    int32_t cryptType_ = 0;
    std::unique_ptr<std::string> encodePassword_;  // rarely set; null means empty
    docstore::Parameters parameters_;
};
using FieldPtr = std::shared_ptr<Field>;

// Ordered list of fields; positions are 0-based and dense.
class Fields {
  public:
    Fields() = default;
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    // Exchange sort by lower-cased name.
    void Sort(bool Ascend = true);
    // Both empty: all fields; otherwise those matching the given name and/or value, ignoring case.
    int32_t Count(std::string_view FieldName = "", std::string_view Value = "") const;
    // By position (negative throws std::out_of_range, past the end gives a new detached field), by name
    // ignoring case, or by a path with conditions (name@p=v; the part after a "." is ignored).
    FieldPtr Field(const NameOrIndex& NameOrIndex) const;
    // Appends and sets EncodePassword, CryptType, Name and Value in that order; any failure removes the
    // field again and gives 0 without raising.
    int32_t AddField(std::string_view Name, std::string_view Value = "", std::string_view EncodePassword = "",
                     int32_t CryptType = 3);
    // False for a bad position; true (and nothing removed) for a name no field has.
    bool RemoveField(const NameOrIndex& NameOrIndex);
    // The last field with that name (ignoring case when IgnoreCase), or a new detached field.
    FieldPtr SearchField(std::string_view FieldName, bool IgnoreCase = true) const;

    // The list itself, for the store's own algorithms.
    const std::vector<FieldPtr>& Items() const { return items_; }
    std::vector<FieldPtr>& Items() { return items_; }

  private:
    std::vector<FieldPtr> items_;
};

}  // namespace docstore
