// Template expansion: the Maker passes for blocks and the mail element, block conditions, and the
// attribute readers. Field tags and their functions are in template_fields.cpp.
#include "docstore/template_engine.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "docstore/event_log.h"
#include "docstore/name_or_index.h"
#include "docstore/store_error.h"
#include "docstore/template_expansion.h"
#include "docstore/template_text.h"

namespace docstore {

std::string Document::HTMLExport(std::string_view HTML, DocumentPtr MO) {
    Document& context = MO ? *MO : *this;
    return templates::Maker(context, HTML);
}

namespace templates {

namespace {

constexpr std::string_view kOpenTag = "<@open ";
constexpr std::string_view kMailTag = "<sendmail ";
constexpr std::string_view kMailEnd = "</sendmail>";

// Long tags are cut in messages so that one bad tag does not flood the caller's dialog or log.
std::string Quoted(std::string_view tag) {
    constexpr size_t kShown = 120;
    return tag.size() <= kShown ? std::string(tag) : std::string(tag.substr(0, kShown)) + "...";
}

[[noreturn]] void ThrowAttributeError(std::string_view tag, std::string_view what) {
    throw StoreError(kAttributeError, kMakerSource,
                     "Malformed attribute in " + Quoted(tag) + ": " + std::string(what));
}

bool EvenQuotesBefore(std::string_view text, size_t end) {
    return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '"') % 2 == 0;
}

// Splits a comparison at an operator and decides it. The operator is chosen by its place in the
// list, not in the text, so the two-character ones must come first: "5>=3" is cut at ">=" into "5"
// and "3", while trying "=" earlier would leave "5>" on the left.
bool Compare(std::string_view comparison) {
    static constexpr std::array<std::string_view, 7> kOperators = {">=", "<=", "<>", "->", "=", ">", "<"};
    std::string_view op;
    size_t at = kNotFound;
    for (std::string_view candidate : kOperators) {
        at = comparison.find(candidate);
        if (at != kNotFound) {
            op = candidate;
            break;
        }
    }
    if (at == kNotFound) {
        throw StoreError(kConditionError, kConditionSource, "No se ha encontrado una condición válida");
    }
    const std::string_view left = comparison.substr(0, at);
    const std::string_view right = comparison.substr(at + op.size());
    if (op == "->") {
        return ContainsNoCase(left, right);
    }
    int order = 0;
    double a = 0;
    double b = 0;
    // The order is numeric only when both sides read as numbers, so "10>9" holds; as text, "10"
    // would sort before "9". The text comparison is case-sensitive.
    if (ReadsAsNumber(left, a) && ReadsAsNumber(right, b)) {
        order = a < b ? -1 : (a > b ? 1 : 0);
    } else {
        const int compared = left.compare(right);
        order = compared < 0 ? -1 : (compared > 0 ? 1 : 0);
    }
    if (op == ">=") {
        return order >= 0;
    }
    if (op == "<=") {
        return order <= 0;
    }
    if (op == "<>") {
        return order != 0;
    }
    if (op == "=") {
        return order == 0;
    }
    return op == ">" ? order > 0 : order < 0;
}

// Depth of nested Make calls, undone also when an error leaves them.
class DepthGuard {
  public:
    explicit DepthGuard(int& depth) : depth_(depth) {
        // The check stands before the increment because a constructor that throws gets no
        // destructor call, so the count stays balanced. Each Make call takes one level, the
        // outermost included.
        if (depth_ >= kMaxBlockDepth) {
            throw StoreError(kNestingError, kMakerSource,
                             "Blocks are nested deeper than " + std::to_string(kMaxBlockDepth) + " levels");
        }
        ++depth_;
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    int& depth_;
};

}  // namespace

std::string Maker(Document& context, std::string_view text) {
    // A new Expansion for each call gives it its own charge count and nesting depth.
    Expansion expansion;
    return expansion.Make(context, std::string(text));
}

// Blocks go first because a body must be expanded against each matching child: RepeatBlock calls
// Make again with that child as context, which also handles the field tags in the body. Expanded
// earlier, those tags would be evaluated against the parent. A false result from the field pass
// skips the mail pass.
std::string Expansion::Make(Document& context, std::string text) {
    DepthGuard guard(depth_);
    ExpandBlocks(context, text);
    if (ExpandFieldTags(context, text)) {
        ExpandMail(text);
    }
    return text;
}

void Expansion::Charge(size_t pieces) {
    charged_ += pieces;
    // Reaching the limit is still allowed: a total of 1000 passes and 1001 raises the error.
    // Nested Make calls add to the same total.
    if (charged_ > kMaxMarkupFromValues) {
        throw StoreError(kRunawayError, kMakerSource,
                         "Field values bring markup back into the template more than " +
                             std::to_string(kMaxMarkupFromValues) + " times; the expansion stops");
    }
}

// Blocks are taken from the front. The text before a block holds no open tag any more, so it moves to
// `done` and is never searched again; a block's output is searched again only when it brings markup back
// (or forms an open tag with its neighbours), which keeps the pass linear in the output.
void Expansion::ExpandBlocks(Document& context, std::string& text) {
    if (FindNoCase(text, kOpenTag) == kNotFound) {
        return;
    }
    // Open tags present at the start are free of charge. With three in the text, the fourth block
    // expanded in this call is the first to be charged.
    const size_t initial = CountNoCase(text, kOpenTag);
    size_t expanded = 0;
    std::string done;
    std::string rest = std::move(text);
    size_t base = 0;  // rest before base has moved to done
    size_t from = 0;
    const size_t reach = kOpenTag.size() - 1;
    // Puts up to six characters from the end of done, one less than the open tag's length, back in
    // front of the text to search, so that a tag whose beginning had already moved to done is
    // found whole. Both positions restart at 0 because rest is replaced.
    auto giveBackTail = [&](std::string next) {
        const size_t keep = std::min(done.size(), reach);
        next.insert(0, done, done.size() - keep, keep);
        done.resize(done.size() - keep);
        rest = std::move(next);
        base = 0;
        from = 0;
    };
    for (;;) {
        const size_t start = FindNoCase(rest, kOpenTag, from);
        if (start == kNotFound) {
            break;
        }
        const size_t end = FindTagEnd(rest, start);
        if (end == kNotFound) {
            throw StoreError(kTagMalformedError, kMakerSource, "Tag mal formado");
        }
        const std::string tag = rest.substr(start, end - start + 1);
        CheckAttributes(tag);
        const std::string id = TagAttribute("ID", tag);
        // The first close tag with this ID after the open tag ends the block. Letter case is
        // ignored, but blanks and quotes must match this form, with the ID's single quotes already
        // removed.
        const std::string closeTag = "<@close ID=\"" + id + "\">";
        const size_t closeAt = FindNoCase(rest, closeTag, end + 1);
        if (closeAt == kNotFound) {
            throw StoreError(kBlockEndError, kParserSource, "Falta el final de bloque:\r\n" + closeTag);
        }
        if (++expanded > initial) {
            Charge(1);
        }
        const std::string body = rest.substr(end + 1, closeAt - end - 1);
        std::string output = RepeatBlock(context, tag, body);
        done.append(rest, base, start - base);
        const size_t after = closeAt + closeTag.size();
        // Covers a tag inside the output and one that begins at the end of done and finishes in
        // the output. In both cases the output and the remaining text are searched again as one
        // piece.
        if (ContainsNoCase(output, kOpenTag) || OccursAcrossJoint(done, output, kOpenTag)) {
            output.append(rest, after, std::string::npos);
            giveBackTail(std::move(output));
            continue;
        }
        done += output;
        base = after;
        from = after;
        // Taking a block out can bring the two halves of an open tag together, so the joint behind
        // the output is checked as well.
        if (OccursAcrossJoint(done, std::string_view(rest).substr(after), kOpenTag)) {
            giveBackTail(rest.substr(after));
        }
    }
    done.append(rest, base, std::string::npos);
    text = std::move(done);
}

std::string Expansion::RepeatBlock(Document& context, std::string_view tag, std::string_view body) {
    const std::string id = TagAttribute("ID", tag);
    const int32_t start = RoundToInt32(LeadingNumber(TagAttribute("start", tag)));
    const int32_t stop = RoundToInt32(LeadingNumber(TagAttribute("stop", tag)));
    const std::string when = base::LowerCase(TagAttribute("when", tag));
    std::string name;
    DocumentPtr hold;
    Document& parent = FollowPath(context, id, name, hold);
    // A child's name never holds "@", so a name with conditions repeats nothing.
    if (name.find('@') != std::string::npos) {
        return {};
    }
    std::string output;
    int32_t counter = 0;
    // By position over the live list: a registered `cal` method may change the tree meanwhile.
    for (size_t i = 0; i < parent.Childs().Items().size(); ++i) {
        const DocumentPtr child = parent.Childs().Items()[i];
        if (!base::EqualsIgnoreCase(child->Name(), name)) {
            continue;
        }
        // Counts children of the right name before the condition is tested, so start and stop are
        // positions among the namesakes, not among the accepted ones. With start 2 and stop 3 the
        // first is skipped, the second and third are tested, and the fourth ends the loop.
        ++counter;
        if (stop > 0 && counter > stop) {
            break;
        }
        if (start != 0 && start > counter) {
            continue;
        }
        if (ConditionHolds(*child, when)) {
            output += Make(*child, std::string(body));
        }
    }
    return output;
}

// Joins the comparisons from left to right without precedence: "a=1 or b=2 and c=3" means (a or b)
// and c. References are resolved before the condition is split.
bool Expansion::ConditionHolds(Document& child, const std::string& when) {
    if (when.empty()) {
        return true;
    }
    std::string rest = ResolveReferences(child, when);
    bool result = false;
    for (;;) {
        const std::string part = NextCondition(rest);
        if (part.empty()) {
            break;
        }
        const size_t blank = part.find(' ');
        const std::string_view join = std::string_view(part).substr(0, blank);
        const std::string_view comparison =
            blank == std::string::npos ? std::string_view() : std::string_view(part).substr(blank + 1);
        // Evaluated even when the result is already settled, so a comparison without an operator
        // raises its error wherever it stands.
        const bool holds = Compare(comparison);
        // The first comparison arrives with "or" and meets the initial false, so the result is
        // then that comparison alone.
        result = base::EqualsIgnoreCase(join, "or") ? (result || holds) : (result && holds);
    }
    return result;
}

// Replaces references until none is left, scanning each inserted value again. Identical copies are
// replaced together, so a reference used three times is evaluated once. The charge for extra
// evaluations is what stops a value that keeps producing references.
std::string Expansion::ResolveReferences(Document& context, std::string text) {
    constexpr std::string_view kOpener = "var(";
    const size_t initial = CountNoCase(text, kOpener);
    size_t resolved = 0;
    size_t from = 0;
    for (;;) {
        const size_t at = FindNoCase(text, kOpener, from);
        if (at == kNotFound) {
            break;
        }
        const size_t close = text.find(')', at + kOpener.size());
        if (close == std::string::npos) {
            ThrowArgumentError("VAR", "a value reference VAR( has no closing )");
        }
        const std::string reference = text.substr(at + kOpener.size(), close - at - kOpener.size());
        const std::string value = ReferenceValue(context, reference);
        if (++resolved > initial) {
            Charge(1);
        }
        const std::string needle = text.substr(at, close - at + 1);
        std::string tail = text.substr(at);
        const size_t copies = ReplaceAllNoCase(tail, needle, value);
        if (ContainsNoCase(value, kOpener)) {
            Charge(copies);
        }
        text.resize(at);
        text += tail;
        // Steps back three characters, one less than the opener's length, to find an opener formed
        // by the preceding text and the start of the value. Near the beginning it uses 0, because
        // the unsigned subtraction would wrap.
        from = at >= kOpener.size() - 1 ? at - (kOpener.size() - 1) : 0;
    }
    return text;
}

// Cuts the first mail element out of the text. An unclosed start tag cuts the text there and is
// logged, while a missing end element raises an error. Line breaks in the tag become blanks for
// the check, since CheckAttributes separates attributes only at blanks.
void Expansion::ExpandMail(std::string& text) {
    const size_t start = FindNoCase(text, kMailTag);
    if (start == kNotFound) {
        return;
    }
    const size_t end = FindTagEnd(text, start);
    if (end == kNotFound) {
        WriteEventLog(
            "xDocument[HTMLExport] Error: a <sendmail tag has no closing \">\"; the text ends before it");
        text.resize(start);
        return;
    }
    // The addresses, subject and server are checked like any tag but not used: no mail is sent.
    CheckAttributes(BreaksToBlanks(std::string_view(text).substr(start, end - start + 1)));
    const size_t close = FindNoCase(text, kMailEnd, end + 1);
    if (close == kNotFound) {
        throw StoreError(kBlockEndError, kParserSource, "Falta el final de bloque:\r\n</sendmail>");
    }
    // Take the line break that ends the element's line, whichever form it has; never more.
    size_t stop = close + kMailEnd.size();
    if (text.compare(stop, 2, "\r\n") == 0) {
        stop += 2;
    } else if (stop < text.size() && (text[stop] == '\n' || text[stop] == '\r')) {
        ++stop;
    }
    text.erase(start, stop - start);
    WriteEventLog("xDocument[SENDMAIL] Error:");
}

// Walks the tag from its first blank, one attribute per round, and throws at the first one not
// written name="value". A tag without a blank or without a final ">" returns unchecked.
void CheckAttributes(std::string_view tag) {
    size_t i = tag.find(' ');
    if (i == std::string_view::npos || tag.empty() || tag.back() != '>') {
        return;
    }
    const size_t last = tag.size() - 1;
    for (;;) {
        while (i < last && tag[i] == ' ') {
            ++i;
        }
        if (i >= last || (tag[i] == '/' && i + 1 == last)) {
            return;
        }
        // After a value, i stands just behind the closing quote, so a="1"b="2" fails here. The
        // index is at least 1, because the first round skips a blank.
        if (tag[i - 1] != ' ') {
            ThrowAttributeError(tag, "attributes are separated by a blank");
        }
        size_t equals = i;
        while (equals < last && tag[equals] != '=' && tag[equals] != ' ' && tag[equals] != '"') {
            ++equals;
        }
        if (equals == i || equals >= last || tag[equals] != '=' || tag[equals + 1] != '"') {
            ThrowAttributeError(tag, "attributes are written name=\"value\"");
        }
        const size_t close = tag.find('"', equals + 2);
        if (close == std::string_view::npos || close >= last) {
            ThrowAttributeError(tag, "a value has no closing double quote");
        }
        i = close + 1;
    }
}

// A match with an odd number of quotes before it lies inside a value and is passed over: in
// when="x ID=3" ID="a" the first match follows one quote and the second follows two, so the result
// is a. A missing attribute and an empty value look the same to the caller.
std::string TagAttribute(std::string_view name, std::string_view tag) {
    const std::string needle = " " + std::string(name) + "=";
    size_t at = FindNoCase(tag, needle);
    while (at != kNotFound && !EvenQuotesBefore(tag, at)) {
        at = FindNoCase(tag, needle, at + 1);
    }
    if (at == kNotFound) {
        return {};
    }
    const size_t open = at + needle.size();
    if (open >= tag.size() || tag[open] != '"') {
        ThrowAttributeError(tag, "attributes are written name=\"value\"");
    }
    const size_t close = tag.find('"', open + 1);
    if (close == std::string_view::npos) {
        ThrowAttributeError(tag, "a value has no closing double quote");
    }
    std::string value(tag.substr(open + 1, close - open - 1));
    value.erase(std::remove(value.begin(), value.end(), '\''), value.end());
    return value;
}

std::string TakeAttribute(std::string& tag) {
    const size_t blank = tag.find(' ');
    if (blank == std::string::npos) {
        return {};
    }
    const size_t begin = tag.find_first_not_of(' ', blank);
    if (begin == std::string::npos || tag.compare(begin, std::string::npos, ">") == 0 ||
        tag.compare(begin, std::string::npos, "/>") == 0) {
        return {};
    }
    const size_t first = tag.find('"', begin);
    const size_t second = first == std::string::npos ? first : tag.find('"', first + 1);
    if (second == std::string::npos) {
        ThrowAttributeError(tag, "a value has no closing double quote");
    }
    std::string attribute = tag.substr(begin, second + 1 - begin);
    // The count runs from the blank at begin - 1 through the closing quote: for ID="a" with begin
    // 8 and second 13 it is 7. Of several blanks only one goes, and the next call skips the
    // others.
    tag.erase(begin - 1, second + 2 - begin);
    return attribute;
}

std::string NextCondition(std::string& condition) {
    if (condition.empty()) {
        return {};
    }
    // The added blank makes a leading joining word start at offset 0, so the searches from offset
    // 1 do not take it for the next split.
    const std::string text = " " + condition;
    // The nearer joining word wins, and one that is not found loses as the largest value. For "a=1
    // and b>2" split is 4, which yields "a=1" and leaves "and b>2" for the next call.
    const size_t split = std::min(FindNoCase(text, " or ", 1), FindNoCase(text, " and ", 1));
    std::string result;
    if (split == kNotFound) {
        result = text.substr(1);
        condition.clear();
    } else {
        result = text.substr(1, split - 1);
        condition = text.substr(split + 1);
    }
    if (!ContainsNoCase(result, "and ") && !ContainsNoCase(result, "or ")) {
        result.insert(0, "or ");
    }
    return result;
}

}  // namespace templates
}  // namespace docstore
