#include "docstore/parameter.h"

#include <stdexcept>

#include "base/text.h"
#include "docstore/store_error.h"

namespace docstore {

void Parameter::Name(std::string_view Name) {
    std::string_view trimmed = base::Trim(Name, base::kSpace);
    if (trimmed.find(' ') != std::string_view::npos) {
        throw StoreError(kItemNameError, kItemNameSource, kItemNameDescription);
    }
    // ValueView reads the old text_ at the old nameLength_, so both stay untouched until the new
    // text is complete.
    std::string text;
    text.reserve(trimmed.size() + text_.size() - nameLength_);
    text.append(trimmed).append(ValueView());
    text_ = std::move(text);
    nameLength_ = trimmed.size();
}

void Parameter::Value(std::string_view Value) {
    text_.resize(nameLength_);
    text_.append(Value);
}

ParameterPtr Parameters::Parameter(const NameOrIndex& key) const {
    if (key.IsIndex()) {
        // Must come before the cast below, which would turn a negative position into a huge one.
        if (key.Index() < 0) {
            throw std::out_of_range("Parameters.Parameter: negative position");
        }
        if (static_cast<size_t>(key.Index()) < items_.size()) {
            return items_[key.Index()];
        }
        return std::make_shared<docstore::Parameter>();
    }
    for (const ParameterPtr& item : items_) {
        if (base::EqualsIgnoreCase(item->NameView(), key.Name())) {
            return item;
        }
    }
    return std::make_shared<docstore::Parameter>();
}

int32_t Parameters::AddParameter(std::string_view Name, std::string_view Value) {
    auto item = std::make_shared<docstore::Parameter>();
    try {
        item->Name(Name);
        item->Value(Value);
        items_.push_back(std::move(item));
    } catch (...) {
        // A refused name throws before push_back, so the list is still as it was.
        return 0;
    }
    return Count() - 1;
}

bool Parameters::RemoveParameter(const NameOrIndex& key) {
    return RemoveSelected(items_, key);
}

}  // namespace docstore
