// Template expansion: the field-tag pass, the functions a field tag applies, and the path helpers.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>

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
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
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

// Tags are taken from the front; the text before a tag holds no field tag any more and moves to `done`.
// A value is searched again only when it brings a field tag back (or forms one with its neighbours).
bool Expansion::ExpandFieldTags(Document& context, std::string& text) {
    if (FindNoCase(text, kFieldTag) == kNotFound) {
        return true;
    }
    const size_t initial = CountNoCase(text, kFieldTag);
    const size_t reach = kFieldTag.size() - 1;
    size_t evaluated = 0;
    std::string done;
    std::string rest = std::move(text);
    size_t from = 0;
    bool complete = true;
    for (;;) {
        const size_t start = FindNoCase(rest, kFieldTag, from);
        if (start == kNotFound) {
            break;
        }
        const size_t end = FindTagEnd(rest, start);
        if (end == kNotFound) {
            WriteEventLog(
                "xDocument[HTMLExport] Error: a <@field tag has no closing \">\"; the text ends before it");
            rest.resize(start);
            complete = false;
            break;
        }
        if (++evaluated > initial) {
            Charge(1);
        }
        const std::string tag = rest.substr(start, end - start + 1);
        const std::string value = EvaluateFieldTag(context, tag);
        done.append(rest, 0, start);
        rest.erase(0, start);
        const size_t copies = ReplaceAllNoCase(rest, tag, value);
        const size_t broughtBack = CountNoCase(value, kFieldTag);
        if (broughtBack > 0) {
            Charge(broughtBack * copies);
        }
        if (broughtBack > 0 || OccursAcrossJoint(done, rest, kFieldTag)) {
            const size_t keep = std::min(done.size(), reach);
            rest.insert(0, done, done.size() - keep, keep);
            done.resize(done.size() - keep);
            from = 0;
        } else {
            from = value.size() > reach ? value.size() - reach : 0;
        }
    }
    done += rest;
    text = std::move(done);
    return complete;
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
            const FieldPtr field = FieldOf(*node, last);
            if (!field->Name().empty()) {
                value = field->Value();
            } else {
                value = TagAttribute("LET", tag);
                node->Fields().AddField(last, value, "", 3);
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
        const FieldPtr field = FieldOf(*node, last);
        if (!field->Name().empty()) {
            field->Value(value);
        }
    }
    return value;
}

std::string Expansion::ApplyFunction(std::string_view name, std::string argument, const std::string& value) {
    if (name == "cal") {
        return CallFunction(argument);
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
