#include "docstore/document.h"

#include <stdexcept>

#include "base/text.h"
#include "docstore/store_error.h"

namespace docstore {

int32_t Documents::Count(std::string_view FieldName) const {
    if (FieldName.empty()) {
        return static_cast<int32_t>(items_.size());
    }
    int32_t count = 0;
    for (const DocumentPtr& child : items_) {
        if (base::EqualsIgnoreCase(child->Name(), FieldName)) {
            ++count;
        }
    }
    return count;
}

int32_t Documents::AddChild(std::string_view Name, int32_t Index) {
    if (Index < 0) {
        Index = Count();
    }
    if (static_cast<size_t>(Index) > items_.size()) {
        throw std::out_of_range("Documents.AddChild: position beyond the end");
    }
    // Name the node before inserting it, so a refused name leaves the list as it was.
    auto child = std::make_shared<Document>();
    child->Name(Name);
    items_.insert(items_.begin() + Index, std::move(child));
    return Index;
}

bool Documents::SetChild(const NameOrIndex& key, DocumentPtr Child) {
    if (!Child) {
        return false;
    }
    if (key.IsIndex()) {
        if (key.Index() < 0 || static_cast<size_t>(key.Index()) >= items_.size()) {
            return false;
        }
        items_[key.Index()] = std::move(Child);
        return true;
    }
    for (DocumentPtr& item : items_) {
        if (base::EqualsIgnoreCase(item->Name(), key.Name())) {
            item = std::move(Child);
            return true;
        }
    }
    return false;
}

Document::~Document() {
    // Children owned only by this node are taken apart here, one by one, so that a very deep tree is
    // released without one destructor call per level on the stack.
    std::vector<DocumentPtr> pending;
    auto takeChildren = [&pending](Documents& childs) {
        for (DocumentPtr& child : childs.Items()) {
            if (child && child.use_count() == 1) {
                pending.push_back(std::move(child));
            }
        }
        childs.Items().clear();
    };
    takeChildren(childs_);
    while (!pending.empty()) {
        DocumentPtr node = std::move(pending.back());
        pending.pop_back();
        takeChildren(node->childs_);
    }
}

void Document::StopOnLoadError(bool bStop) {
    // Same order as passing it on child by child, without recursion; an unchanged node stops the walk
    // below it, which also ends cycles.
    std::vector<Document*> pending{this};
    while (!pending.empty()) {
        Document* node = pending.back();
        pending.pop_back();
        if (node->stopOnLoadError_ == bStop) {
            continue;
        }
        node->stopOnLoadError_ = bStop;
        const auto& children = node->childs_.Items();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(it->get());
        }
    }
}

std::string Document::Version() const {
    return version_.empty() ? std::string("1.0") : version_;
}

std::string Document::Encoding() const {
    return encoding_.empty() ? std::string("ISO-8859-1") : encoding_;
}

void Document::Name(std::string_view Name) {
    std::string_view trimmed = base::Trim(Name, base::kSpace);
    if (trimmed.find(' ') != std::string_view::npos) {
        throw StoreError(kDocumentNameError, kDocumentNameSource, kDocumentNameDescription);
    }
    name_.assign(trimmed);
}

}  // namespace docstore
