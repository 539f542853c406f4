#include "controls/form.h"

#include <algorithm>

#include "base/text.h"

namespace controls {

namespace {

bool ValidName(std::string_view name) {
    if (name.empty())
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '(' || c == ')' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    });
}

std::string Key(std::string_view name, int index) {
    std::string key(name);
    if (index >= 0)
        key += "(" + std::to_string(index) + ")";
    return key;
}

}  // namespace

bool ParseControlName(std::string_view fullName, ControlName& out) {
    std::string_view text = base::Trim(fullName, base::kBlanks);
    int index = -1;
    std::string_view name = text;
    if (!text.empty() && text.back() == ')') {
        size_t open = text.find('(');
        if (open == std::string_view::npos)
            return false;
        std::string_view inside = text.substr(open + 1, text.size() - open - 2);
        if (!ParseInt(inside, index) || index < 0)
            return false;
        name = base::Trim(text.substr(0, open), base::kBlanks);
    }
    if (!ValidName(name))
        return false;
    out.name = std::string(name);
    out.index = index;
    return true;
}

void Form::Insert(std::unique_ptr<Control> control) {
    const std::string& name = control->Name();
    if (!ValidName(name))
        throw std::invalid_argument("invalid control name '" + name + "'");
    bool isArray = control->Index() >= 0;
    auto arrayKind = nameIsArray_.find(name);
    if (arrayKind != nameIsArray_.end() && arrayKind->second != isArray) {
        throw std::invalid_argument("control " + name + " is used both with and without an index");
    }
    std::string key = control->FullName();
    if (byFullName_.count(key))
        throw std::invalid_argument("control " + key + " exists already");

    nameIsArray_[name] = isArray;
    Control* raw = control.get();
    byFullName_.emplace(key, raw);
    // Names that differ only in case make the case-blind lookup ambiguous: it then finds nothing.
    auto [folded, inserted] = byFoldedName_.emplace(base::LowerCase(key), raw);
    if (!inserted)
        folded->second = nullptr;
    owned_.push_back(std::move(control));
    all_.push_back(raw);
    ControlAdded(*raw);
}

Control* Form::Find(std::string_view fullName) const {
    ControlName parsed;
    if (!ParseControlName(fullName, parsed))
        return nullptr;
    return Find(parsed.name, parsed.index);
}

Control* Form::Find(std::string_view name, int index) const {
    std::string key = Key(name, index < 0 ? -1 : index);
    if (auto it = byFullName_.find(key); it != byFullName_.end())
        return it->second;
    if (auto it = byFoldedName_.find(base::LowerCase(key)); it != byFoldedName_.end())
        return it->second;
    return nullptr;
}

std::vector<Control*> Form::Array(std::string_view name) const {
    std::vector<Control*> members;
    for (Control* control : all_) {
        if (control->Index() >= 0 && control->Name() == name)
            members.push_back(control);
    }
    if (members.empty()) {
        std::string folded = base::LowerCase(name);
        for (Control* control : all_) {
            if (control->Index() >= 0 && base::LowerCase(control->Name()) == folded)
                members.push_back(control);
        }
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const Control* a, const Control* b) { return a->Index() < b->Index(); });
    return members;
}

std::string Form::Describe(std::string_view name, int index) {
    return Key(name, index < 0 ? -1 : index);
}

}  // namespace controls
