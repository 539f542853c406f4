// Template expansion: the field-tag pass, the functions a field tag applies, and the path helpers.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/local_time.h"
#include "base/text.h"
#include "docstore/event_log.h"
#include "docstore/name_or_index.h"
#include "docstore/object_registry.h"
#include "docstore/store_error.h"
#include "docstore/template_engine.h"
#include "docstore/template_expansion.h"
#include "docstore/template_format.h"
#include "docstore/template_text.h"

namespace docstore::templates {

namespace {

constexpr std::string_view kFieldTag = "<@field ";

std::string Now(const char* format) {
    const base::LocalTime now = base::LocalTimeNow();
    std::tm local{};
    local.tm_year = now.Year - 1900;
    local.tm_mon = now.Month - 1;
    local.tm_mday = now.Day;
    local.tm_hour = now.Hour;
    local.tm_min = now.Minute;
    local.tm_sec = now.Second;
    local.tm_wday = now.WeekDay;
    std::array<char, 32> buffer{};
    const size_t length = std::strftime(buffer.data(), buffer.size(), format, &local);
    return std::string(buffer.data(), length);
}

// Seeded once from the clock and the system's entropy; a fresh clock seed per draw, as older engines did,
// repeats the same number within one clock tick.
double Draw() {
    static std::mt19937_64 engine(
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        std::random_device{}());
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

// Every "random(" up to the next ")" becomes a number from 0 up to the limit inside, not the limit itself.
std::string ResolveRandom(std::string argument) {
    constexpr std::string_view kOpener = "random(";
    size_t from = 0;
    for (;;) {
        const size_t at = FindNoCase(argument, kOpener, from);
        if (at == kNotFound) {
            return argument;
        }
        const size_t close = argument.find(')', at + kOpener.size());
        if (close == std::string::npos) {
            ThrowArgumentError("RANDOM", "RANDOM( has no closing )");
        }
        double limit = 0;
        if (!ReadsAsNumber(
                std::string_view(argument).substr(at + kOpener.size(), close - at - kOpener.size()), limit) ||
            !std::isfinite(limit)) {
            limit = 1000;
        }
        double number = Draw() * limit;
        // Cut, not rounded, to the decimals shown, so the text never reaches the limit.
        if (std::fabs(number) < 1e12) {
            number = std::trunc(number * 1e6) / 1e6;
        }
        const std::string text = DecimalText(number);
        argument.replace(at, close - at + 1, text);
        from = at + text.size();
    }
}

int32_t WholeNumber(std::string_view text) {
    return RoundToInt32(LeadingNumber(text));
}

std::string CallFunction(const std::string& argument) {
    std::vector<std::string> list;
    for (size_t begin = 0;;) {
        const size_t semicolon = argument.find(';', begin);
        list.push_back(
            argument.substr(begin, semicolon == std::string::npos ? std::string::npos : semicolon - begin));
        if (semicolon == std::string::npos) {
            break;
        }
        begin = semicolon + 1;
    }
    const std::string first = list.front();
    const size_t comma1 = first.find(',');
    const size_t comma2 = comma1 == std::string::npos ? comma1 : first.find(',', comma1 + 1);
    if (comma2 == std::string::npos) {
        ThrowArgumentError("cal", "the argument is object,method,first;second;... with at least two \",\"");
    }
    const size_t comma3 = first.find(',', comma2 + 1);
    list.front() =
        first.substr(comma2 + 1, comma3 == std::string::npos ? std::string::npos : comma3 - comma2 - 1);
    return CallObjectMethod(first.substr(0, comma1), first.substr(comma1 + 1, comma2 - comma1 - 1), list);
}

std::string Conditional(const std::string& argument, const std::string& value) {
    static constexpr std::array<std::string_view, 7> kOperators = {">=", "<=", "!=", "->", "=", ">", "<"};
    std::string_view op;
    size_t at = std::string::npos;
    for (std::string_view candidate : kOperators) {
        at = argument.find(candidate);
        if (at != std::string::npos) {
            op = candidate;
            break;
        }
    }
    if (at == std::string::npos) {
        throw StoreError(kConditionError, kConditionSource, "No se encuentra la condición");
    }
    const size_t bar1 = argument.find('|', at + op.size());
    if (bar1 == std::string::npos) {
        ThrowArgumentError("con", "the argument is left op right|then|else, with at least one \"|\"");
    }
    const size_t bar2 = argument.find('|', bar1 + 1);
    const std::string_view left = std::string_view(argument).substr(0, at);
    const std::string_view right = std::string_view(argument).substr(at + op.size(), bar1 - at - op.size());
    const int compared = left.compare(right);
    bool holds = false;
    if (op == "->") {
        holds = ContainsNoCase(right, left);
    } else if (op == ">=") {
        holds = compared >= 0;
    } else if (op == "<=") {
        holds = compared <= 0;
    } else if (op == "!=") {
        holds = compared != 0;
    } else if (op == "=") {
        holds = compared == 0;
    } else {
        holds = op == ">" ? compared > 0 : compared < 0;
    }
    if (holds) {
        return argument.substr(bar1 + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar1 - 1);
    }
    return bar2 == std::string::npos ? value : argument.substr(bar2 + 1);
}

}  // namespace

void ThrowArgumentError(std::string_view function, std::string_view what) {
    throw StoreError(kArgumentError, kMakerSource, std::string(function) + ": " + std::string(what));
}

DocumentPtr ChildOf(Document& node, std::string_view part) {
    const NameOrIndex key(part);
    if (key.IsIndex() && key.Index() < 0) {
        return std::make_shared<Document>();
    }
    return node.Childs().Child(key, 0);
}

FieldPtr FieldOf(Document& node, std::string_view part) {
    const NameOrIndex key(part);
    if (key.IsIndex() && key.Index() < 0) {
        return std::make_shared<Field>();
    }
    return node.Fields().Field(key);
}

Document& FollowPath(Document& from, std::string_view path, std::string& last, DocumentPtr& hold) {
    Document* node = &from;
    for (size_t begin = 0;;) {
        const size_t dot = path.find('.', begin);
        if (dot == std::string_view::npos) {
            last.assign(path.substr(begin));
            return *node;
        }
        hold = ChildOf(*node, path.substr(begin, dot - begin));
        node = hold.get();
        begin = dot + 1;
    }
}

std::string ReferenceValue(Document& context, std::string_view reference) {
    std::string last;
    DocumentPtr hold;
    Document& node = FollowPath(context, reference, last, hold);
    return FieldOf(node, last)->Value();
}

namespace {

// Whether copies of a tag may wait until the scan reaches them: no field tag reaches into the next one,
// and no text between tags ends with the start of "<@field ", so a value (that itself holds no piece of
// a field tag at its end) cannot join its neighbours into new markup wherever its copies go.
bool CopiesCanWait(std::string_view text) {
    size_t plain = 0;
    for (size_t tag = FindNoCase(text, kFieldTag); tag != kNotFound;) {
        if (EndsWithStartOf(text.substr(plain, tag - plain), kFieldTag)) {
            return false;
        }
        const size_t next = FindNoCase(text, kFieldTag, tag + 1);
        const size_t end = FindTagEnd(text.substr(0, next), tag);
        if (end == kNotFound) {
            return next == kNotFound;
        }
        plain = end + 1;
        tag = next;
    }
    return true;
}

bool MayBringMarkupBack(std::string_view value) {
    return ContainsNoCase(value, kFieldTag) || EndsWithStartOf(value, kFieldTag);
}

}  // namespace

// Every copy of a tag takes the tag's value: a copy is replaced when the scan reaches it, from the values
// known so far, so each tag is looked at once and the pass is linear in the text. Where a value could
// bring markup back, the copies are replaced at once instead and the text is searched again (in order).
bool Expansion::ExpandFieldTags(Document& context, std::string& text) {
    if (FindNoCase(text, kFieldTag) == kNotFound) {
        return true;
    }
    indexed_ = nullptr;
    FieldPass pass;
    pass.initial = CountNoCase(text, kFieldTag);
    if (!CopiesCanWait(text)) {
        pass.rest = std::move(text);
        const bool complete = ExpandFieldTagsInOrder(context, pass);
        text = std::move(pass.done);
        return complete;
    }
    std::unordered_map<std::string, std::string> known;  // lower-cased tag text -> value
    std::vector<const std::pair<const std::string, std::string>*> knownInOrder;
    known.reserve(pass.initial);
    pass.done.reserve(text.size());
    size_t pos = 0;  // text before pos has moved to done
    for (;;) {
        const size_t start = FindNoCase(text, kFieldTag, pos);
        if (start == kNotFound) {
            break;
        }
        pass.done.append(text, pos, start - pos);
        const size_t end = FindTagEnd(text, start);
        if (end == kNotFound) {
            WriteEventLog(
                "xDocument[HTMLExport] Error: a <@field tag has no closing \">\"; the text ends before it");
            text.resize(start);
            pos = start;
            pass.complete = false;
            break;
        }
        const std::string tag = text.substr(start, end - start + 1);
        std::string key = base::LowerCase(tag);
        if (const auto copy = known.find(key); copy != known.end()) {
            pass.done += copy->second;
            pos = end + 1;
            continue;
        }
        if (++pass.evaluated > pass.initial) {
            Charge(1);
        }
        std::string value = EvaluateFieldTag(context, tag);
        if (MayBringMarkupBack(value)) {
            // The copies still waiting are replaced first, in the order their values were made.
            pass.rest = text.substr(start);
            for (const auto* entry : knownInOrder) {
                ReplaceAllNoCase(pass.rest, entry->first, entry->second);
            }
            ReplaceCopies(pass, 0, tag, value);
            const bool complete = ExpandFieldTagsInOrder(context, pass);
            text = std::move(pass.done);
            return complete;
        }
        pass.done += value;
        pos = end + 1;
        knownInOrder.push_back(&*known.emplace(std::move(key), std::move(value)).first);
    }
    pass.done.append(text, pos, std::string::npos);
    text = std::move(pass.done);
    return pass.complete;
}

// Tags are taken from the front; the text before a tag holds no field tag any more and moves to `done`.
// A value is searched again only when it brings a field tag back (or forms one with its neighbours).
bool Expansion::ExpandFieldTagsInOrder(Document& context, FieldPass& pass) {
    for (;;) {
        const size_t start = FindNoCase(pass.rest, kFieldTag, pass.from);
        if (start == kNotFound) {
            break;
        }
        const size_t end = FindTagEnd(pass.rest, start);
        if (end == kNotFound) {
            WriteEventLog(
                "xDocument[HTMLExport] Error: a <@field tag has no closing \">\"; the text ends before it");
            pass.rest.resize(start);
            pass.complete = false;
            break;
        }
        if (++pass.evaluated > pass.initial) {
            Charge(1);
        }
        const std::string tag = pass.rest.substr(start, end - start + 1);
        const std::string value = EvaluateFieldTag(context, tag);
        ReplaceCopies(pass, start, tag, value);
    }
    pass.done += pass.rest;
    return pass.complete;
}

// The tag at `start` of the rest and every copy of it after take the value; the search goes on in the
// value's tail, or further back when the value brought a field tag back.
void Expansion::ReplaceCopies(FieldPass& pass, size_t start, const std::string& tag,
                              const std::string& value) {
    const size_t reach = kFieldTag.size() - 1;
    pass.done.append(pass.rest, 0, start);
    pass.rest.erase(0, start);
    const size_t copies = ReplaceAllNoCase(pass.rest, tag, value);
    const size_t broughtBack = CountNoCase(value, kFieldTag);
    if (broughtBack > 0) {
        Charge(broughtBack * copies);
    }
    if (broughtBack > 0 || OccursAcrossJoint(pass.done, pass.rest, kFieldTag)) {
        const size_t keep = std::min(pass.done.size(), reach);
        pass.rest.insert(0, pass.done, pass.done.size() - keep, keep);
        pass.done.resize(pass.done.size() - keep);
        pass.from = 0;
    } else {
        pass.from = value.size() > reach ? value.size() - reach : 0;
    }
}

std::string Expansion::EvaluateFieldTag(Document& context, std::string_view tagText) {
    const std::string tag = BreaksToBlanks(tagText);
    // Every attribute is checked before the tree is touched.
    CheckAttributes(tag);
    const std::string id = TagAttribute("ID", tag);
    std::string value;
    std::string last;
    DocumentPtr hold;
    Document* node = nullptr;
    if (!id.empty()) {
        node = &FollowPath(context, id, last, hold);
        // A dotted ID whose field starts with x names a scratch value: nothing is read or created.
        const bool scratch =
            id.find('.') != std::string::npos && !last.empty() && (last[0] == 'x' || last[0] == 'X');
        if (!scratch) {
            const FieldPtr field = FieldOn(*node, context, last);
            if (!field->Name().empty()) {
                value = field->Value();
            } else {
                value = TagAttribute("LET", tag);
                const int32_t before = node->Fields().Count();
                node->Fields().AddField(last, value, "", 3);
                if (node->Fields().Count() > before) {
                    NoteAddedField(*node);
                }
            }
        }
    }
    std::string attributes = tag;
    for (;;) {
        std::string attribute = TakeAttribute(attributes);
        if (attribute.empty()) {
            break;
        }
        attribute = base::LowerCase(attribute);
        const size_t split = attribute.find("=\"");
        const std::string name(base::Trim(std::string_view(attribute).substr(0, split), base::kSpace));
        std::string argument = attribute.substr(split + 2, attribute.size() - split - 3);
        ReplaceAllNoCase(argument, "$value", value);
        if (name == "id") {
            continue;
        }
        argument = ResolveRandom(ResolveReferences(context, std::move(argument)));
        value = ApplyFunction(std::string_view(name).substr(0, 3), std::move(argument), value);
    }
    if (node != nullptr) {
        const FieldPtr field = FieldOn(*node, context, last);
        if (!field->Name().empty()) {
            field->Value(value);
        }
    }
    return value;
}

FieldPtr Expansion::FieldOn(Document& node, Document& context, std::string_view name) {
    // Only plain names on the context node: paths, conditions and positions keep their own rules.
    if (&node != &context || node.Fields().Count() < kIndexedFields ||
        name.find_first_of(".@\"") != std::string_view::npos || NameOrIndex(name).IsIndex()) {
        return FieldOf(node, name);
    }
    if (indexed_ != &node) {
        fieldIndex_.clear();
        fieldIndex_.reserve(node.Fields().Items().size());
        for (const FieldPtr& field : node.Fields().Items()) {
            fieldIndex_.emplace(base::LowerCase(field->NameView()), field);
        }
        indexed_ = &node;
    }
    const auto found = fieldIndex_.find(base::LowerCase(name));
    return found != fieldIndex_.end() ? found->second : std::make_shared<Field>();
}

void Expansion::NoteAddedField(Document& node) {
    if (indexed_ == &node) {
        const FieldPtr& added = node.Fields().Items().back();
        fieldIndex_.emplace(base::LowerCase(added->NameView()), added);
    }
}

std::string Expansion::ApplyFunction(std::string_view name, std::string argument, const std::string& value) {
    if (name == "cal") {
        std::string result = CallFunction(argument);
        // The method may have changed the tree behind the index.
        indexed_ = nullptr;
        return result;
    }
    if (name == "for") {
        return FormatValue(value, argument);
    }
    if (name == "lef" || name == "rig") {
        const int32_t count = WholeNumber(argument);
        if (count < 0) {
            ThrowArgumentError(name == "lef" ? "lef" : "rig", "the length is negative");
        }
        const size_t n = static_cast<size_t>(count);
        if (n >= value.size()) {
            return value;
        }
        return name == "lef" ? value.substr(0, n) : value.substr(value.size() - n);
    }
    if (name == "mid") {
        const size_t comma = argument.find(',');
        if (comma == std::string::npos) {
            ThrowArgumentError("mid", "the argument is start,length");
        }
        const int32_t start = WholeNumber(std::string_view(argument).substr(0, comma));
        const int32_t length = WholeNumber(std::string_view(argument).substr(comma + 1));
        if (start < 1 || length < 0) {
            ThrowArgumentError("mid", "the start is 1 or more and the length 0 or more");
        }
        const size_t from = static_cast<size_t>(start) - 1;
        return from >= value.size() ? std::string() : value.substr(from, static_cast<size_t>(length));
    }
    if (name == "set") {
        if (argument == "date") {
            return Now("%Y-%m-%d");
        }
        if (argument == "time") {
            return Now("%H:%M:%S");
        }
        if (argument == "datetime") {
            return Now("%Y-%m-%d %H:%M:%S");
        }
        return argument;
    }
    if (name == "con") {
        return Conditional(argument, value);
    }
    return value;
}

}  // namespace docstore::templates
