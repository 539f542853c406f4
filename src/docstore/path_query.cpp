// Lookups by name and position. Paths, conditions, searches and sorting build on these.
#include <stdexcept>

#include "docstore/document.h"
#include "docstore/field.h"
#include "docstore/text_helpers.h"

namespace docstore {

DocumentPtr Documents::Child(const NameOrIndex& key, int32_t Index) const {
    if (key.IsIndex()) {
        if (key.Index() < 0) {
            throw std::out_of_range("Documents.Child: negative position");
        }
        if (static_cast<size_t>(key.Index()) < items_.size()) {
            return items_[key.Index()];
        }
        return std::make_shared<Document>();
    }
    int32_t seen = -1;
    for (const DocumentPtr& child : items_) {
        if (EqualsIgnoreCase(child->Name(), key.Name()) && ++seen == Index) {
            return child;
        }
    }
    return std::make_shared<Document>();
}

bool Documents::RemoveChild(const NameOrIndex& key, std::string_view /*sParameters*/) {
    if (key.IsIndex()) {
        if (key.Index() < 0 || static_cast<size_t>(key.Index()) >= items_.size()) {
            return false;
        }
        items_.erase(items_.begin() + key.Index());
        return true;
    }
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (EqualsIgnoreCase((*it)->Name(), key.Name())) {
            items_.erase(it);
            break;
        }
    }
    return true;
}

DocumentPtr Documents::SearchChild2(std::string_view, bool) const {
    return std::make_shared<Document>();
}

DocumentPtr Documents::SearchChild(std::string_view, std::string_view, bool, bool) const {
    return std::make_shared<Document>();
}

FieldPtr Fields::Field(const NameOrIndex& key) const {
    if (key.IsIndex()) {
        if (key.Index() < 0) {
            throw std::out_of_range("Fields.Field: negative position");
        }
        if (static_cast<size_t>(key.Index()) < items_.size()) {
            return items_[key.Index()];
        }
        return std::make_shared<docstore::Field>();
    }
    for (const FieldPtr& field : items_) {
        if (EqualsIgnoreCase(field->Name(), key.Name())) {
            return field;
        }
    }
    return std::make_shared<docstore::Field>();
}

FieldPtr Fields::SearchField(std::string_view, bool) const {
    return std::make_shared<docstore::Field>();
}

void Fields::Sort(bool) {}

DocumentPtr Document::GetChilds(std::string_view, std::string_view, bool) {
    return std::make_shared<Document>();
}

DocumentPtr Document::SearchChild(std::string_view, std::string_view) {
    return std::make_shared<Document>();
}

std::string Document::SelectSingleNode(std::string_view) {
    return {};
}

void Document::Sort(bool) {}

}  // namespace docstore
