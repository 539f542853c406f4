#include "docstore/field.h"

#include <cstdint>
#include <stdexcept>

#include "base/text.h"
#include "docstore/store_error.h"
#include "docstore/text_helpers.h"

namespace docstore {

const std::string& Field::EncodePassword() const {
    static const std::string empty;
    return encodePassword_ ? *encodePassword_ : empty;
}

void Field::EncodePassword(std::string_view Password) {
    if (Password.empty()) {
        encodePassword_.reset();
    } else {
        encodePassword_ = std::make_unique<std::string>(Password);
    }
}

void Field::Name(std::string_view Name) {
    std::string_view trimmed = base::Trim(Name, base::kSpace);
    if (trimmed.find(' ') != std::string_view::npos) {
        throw StoreError(kItemNameError, kItemNameSource, kItemNameDescription);
    }
    // nameLength_ has 32 bits; a longer name would be cut in the cast and move the split point.
    if (trimmed.size() > UINT32_MAX) {
        throw std::length_error("Field.Name: name too long");
    }
    // Built aside because StoredValue still reads the old text_ at the old nameLength_. Renaming
    // "ab" to "xyz" with the value "1" turns "ab1" split at 2 into "xyz1" split at 3.
    std::string text;
    text.reserve(trimmed.size() + text_.size() - nameLength_);
    text.append(trimmed).append(StoredValue());
    text_ = std::move(text);
    nameLength_ = static_cast<uint32_t>(trimmed.size());
}

std::string Field::Value() const {
    return UnescapeMarkup(StoredValue());
}

void Field::Value(std::string_view Value) {
    text_.resize(nameLength_);
    if (!ContainsEither(Value, '<', '>')) {
        text_.append(Value);
    } else {
        text_.append(EscapeMarkup(Value));
    }
}

int32_t Fields::Count(std::string_view FieldName, std::string_view Value) const {
    if (FieldName.empty() && Value.empty()) {
        return static_cast<int32_t>(items_.size());
    }
    int32_t count = 0;
    for (const FieldPtr& field : items_) {
        if (!FieldName.empty() && !base::EqualsIgnoreCase(field->NameView(), FieldName)) {
            continue;
        }
        // Value() unescapes, so the caller's text is compared with the readable value and not with
        // the stored form.
        if (!Value.empty() && !base::EqualsIgnoreCase(field->Value(), Value)) {
            continue;
        }
        ++count;
    }
    return count;
}

int32_t Fields::AddField(std::string_view Name, std::string_view Value, std::string_view EncodePassword,
                         int32_t CryptType) {
    try {
        auto field = std::make_shared<docstore::Field>();
        field->EncodePassword(EncodePassword);
        field->CryptType(CryptType);
        field->Name(Name);
        field->Value(Value);
        items_.push_back(std::move(field));
    } catch (...) {
        // No cleanup is needed: the field joins the list only in the last step of the try block.
        return 0;
    }
    return static_cast<int32_t>(items_.size()) - 1;
}

bool Fields::RemoveField(const NameOrIndex& key) {
    return RemoveSelected(items_, key);
}

}  // namespace docstore
