// Lookups by position, name and dotted path with conditions; searches, copies of matching children, reads
// by path, and sorting.
#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "base/text.h"
#include "docstore/document.h"
#include "docstore/field.h"
#include "docstore/path_syntax.h"

namespace docstore {

namespace {

using paths::ConditionsHold;
using paths::ListCondition;
using paths::MeetsConditions;
using paths::ParseConditionList;
using paths::ParseSegment;
using paths::Segment;
using paths::SplitPath;

bool NamesMatch(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? base::EqualsIgnoreCase(a, b) : a == b;
}

// Child and Field with a name a query's text picked: a negative position gives the empty item.
DocumentPtr ChildByText(const Documents& list, std::string_view text) {
    // The text is classified again, so a query can pick by position. Without the check below, "-1"
    // in a query would make Child throw std::out_of_range.
    const NameOrIndex key(text);
    if (key.IsIndex() && key.Index() < 0) {
        return std::make_shared<Document>();
    }
    return list.Child(key, 0);
}

FieldPtr FieldByText(const Fields& fields, std::string_view text) {
    const NameOrIndex key(text);
    // Keeps a negative number in a query from raising the exception that Fields::Field throws for
    // it.
    if (key.IsIndex() && key.Index() < 0) {
        return std::make_shared<Field>();
    }
    return fields.Field(key);
}

// The levels below `top`'s children, in the order of the recursive search: at each node its children
// are looked at before any grandchild, and the children's subtrees one after the other. Kept iterative
// with the lists on the current path remembered, so deep trees and cycles made with SetChild are safe.
template <typename Matches>
DocumentPtr SearchBelow(const Documents& top, Matches matches) {
    // One list being walked and the position of the child whose own children are scanned next.
    struct Frame {
        const Documents* list;
        size_t next;
    };
    std::vector<Frame> stack{{&top, 0}};
    // Holds only the lists from top down to the current one. A list leaves the set with its frame,
    // so a node reachable through two branches is searched in both, while a list met again below
    // itself is skipped.
    std::unordered_set<const Documents*> onPath{&top};
    while (!stack.empty()) {
        // The push_back at the end of the loop may move the frames, so this reference must not be
        // used after it.
        Frame& frame = stack.back();
        if (frame.next >= frame.list->Items().size()) {
            onPath.erase(frame.list);
            stack.pop_back();
            continue;
        }
        // The position moves on before the descent, so returning to this frame continues with the
        // next sibling.
        const DocumentPtr child = frame.list->Items()[frame.next++];
        const Documents* below = &child->Childs();
        if (onPath.count(below) != 0) {
            continue;
        }
        // Tests the whole level before going deeper. The children of top itself are not tested
        // here; both callers have already done that.
        for (const DocumentPtr& candidate : below->Items()) {
            if (matches(*candidate)) {
                return candidate;
            }
        }
        onPath.insert(below);
        stack.push_back({below, 0});
    }
    return nullptr;
}

// Builds a new node called name that gathers the matching children of node, first those at this
// level, then those from each child's subtree in turn. Matches are passed on as exported XML and
// read in again, so the result does not share them with the tree. Names must match exactly,
// including case.
DocumentPtr CollectChilds(Document& node, std::string_view name, const std::vector<ListCondition>& conditions,
                          bool atThisLevelOnly, std::unordered_set<const Document*>& onPath) {
    auto result = std::make_shared<Document>();
    result->EncodePassword(node.EncodePassword());
    result->CryptType(node.CryptType());
    result->Name(name);
    // A copy of the pointers, so the loops and the recursion work on a fixed list that keeps its
    // nodes alive.
    const std::vector<DocumentPtr> children = node.Childs().Items();
    for (const DocumentPtr& child : children) {
        if (child->Name() == name && MeetsConditions(*child, conditions)) {
            result->XMLImport(child->XMLExport());
        }
    }
    if (atThisLevelOnly) {
        return result;
    }
    for (const DocumentPtr& child : children) {
        // Entered on the way down and erased on the way up, so only a node's own ancestors are
        // blocked; a node held in two branches is collected from both.
        if (!onPath.insert(child.get()).second) {
            continue;  // a node that holds itself through SetChild
        }
        const DocumentPtr below = CollectChilds(*child, name, conditions, false, onPath);
        onPath.erase(child.get());
        for (const DocumentPtr& grandchild : below->Childs().Items()) {
            // A match is exported and imported again at each level on its way up, so deep finds
            // cost more.
            result->XMLImport(grandchild->XMLExport());
        }
    }
    return result;
}

}  // namespace

// Resolves a name as a dotted path, one segment per turn of the loop. Every segment but the final
// one selects the last matching child, the final one selects by count: for "a.b" with two children
// "a", the second "a" is entered and its first "b" returned. Index therefore matters only for a
// key of one segment.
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
    const Documents* list = this;
    std::string_view path = key.Name();
    for (;;) {
        const auto [segmentText, rest] = SplitPath(path);
        const Segment segment = ParseSegment(segmentText);
        if (rest.empty()) {
            // Starts at -1 so the first child with the name counts as 0. With Index 1, the first
            // match raises it to 0 and is passed over, and the second reaches 1.
            int32_t counter = -1;
            for (const DocumentPtr& child : list->items_) {
                if (!base::EqualsIgnoreCase(child->Name(), segment.name) || ++counter != Index) {
                    continue;
                }
                if (segment.usable && segment.conditions.empty()) {
                    return child;
                }
                // A candidate with conditions restarts the count before it is tested. With Index
                // 0, each later child with the name thus becomes a candidate in turn, and the
                // first that meets the conditions is returned.
                counter = -1;
                if (ConditionsHold(segment, child->Parameters())) {
                    return child;
                }
            }
            return std::make_shared<Document>();
        }
        // A deeper path goes on from the last child that has the name (and meets the conditions).
        DocumentPtr last;
        for (const DocumentPtr& child : list->items_) {
            if (base::EqualsIgnoreCase(child->Name(), segment.name) &&
                ConditionsHold(segment, child->Parameters())) {
                last = child;
            }
        }
        if (!last) {
            return std::make_shared<Document>();
        }
        // The whole remaining path is tested as a number, so "a.2" takes the child at position 2
        // below "a". ChildByText gives an empty node for a negative one instead of throwing.
        const NameOrIndex next(rest);
        if (next.IsIndex()) {
            return ChildByText(last->Childs(), rest);
        }
        // The pointer stays valid after last goes out of scope, because the parent list still
        // holds that node.
        list = &last->Childs();
        path = rest;
        Index = 0;
    }
}

// A position ignores sParameters and gives false when out of range. A name is compared whole, not
// split as a path, and gives true even if no child was removed.
bool Documents::RemoveChild(const NameOrIndex& key, std::string_view sParameters) {
    if (key.IsIndex()) {
        if (key.Index() < 0 || static_cast<size_t>(key.Index()) >= items_.size()) {
            return false;
        }
        items_.erase(items_.begin() + key.Index());
        return true;
    }
    const std::vector<ListCondition> conditions = ParseConditionList(sParameters);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (base::EqualsIgnoreCase((*it)->Name(), key.Name()) && MeetsConditions(**it, conditions)) {
            items_.erase(it);
            break;
        }
    }
    return true;
}

// Walks backwards, so the last of several children with the name wins; deeper levels are not
// searched.
DocumentPtr Documents::SearchChild2(std::string_view ChildName, bool IgnoreCase) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (NamesMatch((*it)->Name(), ChildName, IgnoreCase)) {
            return *it;
        }
    }
    return std::make_shared<Document>();
}

DocumentPtr Documents::SearchChild(std::string_view Name, std::string_view sParameters, bool IgnoreCase,
                                   bool MultiLevelSearch) const {
    // Parsed once here, and the same list is then applied to both the first level and the deeper
    // ones.
    const std::vector<ListCondition> conditions = ParseConditionList(sParameters);
    for (const DocumentPtr& child : items_) {
        if (NamesMatch(child->Name(), Name, IgnoreCase) && MeetsConditions(*child, conditions)) {
            return child;
        }
    }
    if (MultiLevelSearch) {
        // Below the first level names are always compared ignoring case.
        DocumentPtr found = SearchBelow(*this, [&](const Document& candidate) {
            return base::EqualsIgnoreCase(candidate.Name(), Name) && MeetsConditions(candidate, conditions);
        });
        if (found) {
            return found;
        }
    }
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
    // Only the first segment of a path counts for a field.
    const Segment segment = ParseSegment(SplitPath(key.Name()).segment);
    // The first field that fits wins, and one with the right name but failing conditions does not
    // end the search.
    for (const FieldPtr& field : items_) {
        if (base::EqualsIgnoreCase(field->Name(), segment.name) &&
            ConditionsHold(segment, field->Parameters())) {
            return field;
        }
    }
    return std::make_shared<docstore::Field>();
}

// Searches from the end, so among duplicates it returns the last, where Field returns the first.
// The name is compared whole, without path or conditions.
FieldPtr Fields::SearchField(std::string_view FieldName, bool IgnoreCase) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (NamesMatch((*it)->Name(), FieldName, IgnoreCase)) {
            return *it;
        }
    }
    return std::make_shared<docstore::Field>();
}

// A stable sort gives the exchange sort's order for distinct names; equal names keep their order.
void Fields::Sort(bool Ascend) {
    std::vector<std::pair<std::string, FieldPtr>> keyed;
    keyed.reserve(items_.size());
    for (const FieldPtr& field : items_) {
        // The lower-cased name is computed once per field rather than in every comparison.
        keyed.emplace_back(base::LowerCase(field->Name()), field);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [Ascend](const auto& a, const auto& b) {
        // Descending order swaps the operands instead of negating the result; a negated "less"
        // would be true for equal names, which std::stable_sort does not allow.
        return Ascend ? a.first < b.first : b.first < a.first;
    });
    for (size_t i = 0; i < keyed.size(); ++i) {
        items_[i] = std::move(keyed[i].second);
    }
}

// Sorts only the direct children and respects case, unlike Fields::Sort: "B" comes before "a" here
// but after it there.
void Document::Sort(bool Ascend) {
    std::stable_sort(childs_.Items().begin(), childs_.Items().end(),
                     [Ascend](const DocumentPtr& a, const DocumentPtr& b) {
                         return Ascend ? a->Name() < b->Name() : b->Name() < a->Name();
                     });
}

DocumentPtr Document::GetChilds(std::string_view Name, std::string_view sParameters, bool AtThisLevelOnly) {
    // The starting node counts as on the path from the outset, so a descendant that holds it does
    // not start the collection over.
    std::unordered_set<const Document*> onPath{this};
    return CollectChilds(*this, Name, ParseConditionList(sParameters), AtThisLevelOnly, onPath);
}

// Names are compared exactly at every level, whereas Documents::SearchChild ignores case below the
// first.
DocumentPtr Document::SearchChild(std::string_view Name, std::string_view sParameters) {
    const std::vector<ListCondition> conditions = ParseConditionList(sParameters);
    auto matches = [&](const Document& candidate) {
        return candidate.Name() == Name && MeetsConditions(candidate, conditions);
    };
    for (const DocumentPtr& child : childs_.Items()) {
        if (matches(*child)) {
            return child;
        }
    }
    // Deeper finds count only with a name, and an empty Name can find nothing else.
    if (!Name.empty()) {
        if (DocumentPtr found = SearchBelow(childs_, matches)) {
            return found;
        }
    }
    return std::make_shared<Document>();
}

// Reads a field's value, an attribute, or a child as XML. A field takes precedence over a child of
// the same name. Without a "." the text is looked up directly in this node; otherwise it is cut
// into a path to a node and a last part to read there.
std::string Document::SelectSingleNode(std::string_view Name) {
    if (Name.find('.') == std::string_view::npos) {
        const FieldPtr field = FieldByText(fields_, Name);
        // A failed lookup returns a new field with an empty name, so the name tells a hit from a
        // miss.
        if (!field->Name().empty()) {
            return field->Value();
        }
        return ChildByText(childs_, Name)->XMLExport();
    }
    // The last "." that is neither inside quotes nor the start of an ".@attribute" ending.
    size_t cut = std::string_view::npos;
    for (size_t i = Name.size(); i-- > 0;) {
        if (Name[i] != '.') {
            continue;
        }
        const std::string_view after = Name.substr(i + 1);
        // An odd number of quotes after the "." means it lies inside a quoted value. In
        // a.b@p="x.y" the second "." has one quote after it and is skipped; the first has two and
        // becomes the cut.
        if ((!after.empty() && after[0] == '@') || std::count(after.begin(), after.end(), '"') % 2 != 0) {
            continue;
        }
        cut = i;
        break;
    }
    // Reached when each "." was skipped, as for "a.@c", whose only one starts the attribute.
    if (cut == std::string_view::npos) {
        return {};
    }
    const std::string_view prefix = Name.substr(0, cut);
    std::string_view last = Name.substr(cut + 1);
    // For "a.b.@c" the cut falls after "a", leaving "b.@c" here; this splits it into the item "b"
    // and the attribute "c".
    const size_t attributeAt = last.find(".@");
    const bool hasAttribute = attributeAt != std::string_view::npos;
    const std::string_view attribute = hasAttribute ? last.substr(attributeAt + 2) : std::string_view();
    if (hasAttribute) {
        last = last.substr(0, attributeAt);
    }
    const DocumentPtr node = ChildByText(childs_, prefix);
    const FieldPtr field = FieldByText(node->Fields(), last);
    if (hasAttribute) {
        if (!field->Name().empty()) {
            return paths::ParameterValue(field->Parameters(), attribute);
        }
        // With no such field, the attribute is read from the child at the full path, "a.b" in the
        // example above.
        const std::string path = std::string(prefix) + "." + std::string(last);
        return paths::ParameterValue(ChildByText(childs_, path)->Parameters(), attribute);
    }
    if (!field->Name().empty()) {
        return field->Value();
    }
    return ChildByText(node->Childs(), last)->XMLExport();
}

}  // namespace docstore
