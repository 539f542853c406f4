// A lenient tag scanner for the text the store's writer produces, not a conforming XML parser. The
// remaining text is a moving position over the caller's text, and nesting is an explicit stack, so time
// is linear in the text and depth costs no call stack.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "docstore/document.h"
#include "docstore/event_log.h"
#include "docstore/text_helpers.h"

namespace docstore {

namespace {

constexpr size_t npos = std::string_view::npos;

// The tag name: after "<" up to the first blank, or without the tag's last character when there is no
// blank; `attrs` gets everything after the blank.
std::string_view TagName(std::string_view tag, std::string_view* attrs) {
    size_t blank = tag.find(' ');
    if (blank == npos) {
        if (attrs) {
            *attrs = {};
        }
        return tag.size() >= 2 ? tag.substr(1, tag.size() - 2) : std::string_view();
    }
    if (attrs) {
        *attrs = tag.substr(blank + 1);
    }
    return tag.substr(1, blank - 1);
}

std::string_view Normalized(std::string_view tag, std::string& buffer) {
    if (!ContainsEither(tag, '\r', '\n')) {
        return tag;
    }
    buffer = NormalizeBreaks(tag);
    return buffer;
}

}  // namespace

class XmlReader {
  public:
    XmlReader(Document& importing, std::string_view text) : importing_(importing), text_(text) {}

    bool Run();
    // Takes the first name=value pair off `list`; linear in the text it looks at.
    static void NextParameter(std::string_view& list, std::string_view& name, std::string_view& value);

  private:
    struct Frame {
        Document* node;
        size_t level;
    };
    enum class Step { Next, Descend, Leave };

    void Trim();
    bool HasStrayText() const;
    Step Scan(const Frame& frame, bool& result, Frame& descend);
    void ReadDeclaration(std::string_view attrs);
    static void AddAttributes(Parameters& target, std::string_view attrs);

    Document& importing_;
    std::string_view text_;
    size_t pos_ = 0;
    std::string tagBuffer_;
    std::string nextTagBuffer_;
};

void XmlReader::NextParameter(std::string_view& list, std::string_view& name, std::string_view& value) {
    size_t equals = list.find('=');
    if (equals == npos) {
        name = list;
        value = {};
    } else {
        name = list.substr(0, equals);
        bool found = false;
        size_t next = list.find('=', equals + 1);
        // Scan once from left to right, remembering the last blank and the quotes before it, so that a
        // long run of "=" costs linear time.
        size_t scanned = equals + 1;
        size_t lastBlank = npos;
        size_t doubleQuotes = 0, singleQuotes = 0;
        size_t doubleRun = 0, singleRun = 0;
        while (next != npos) {
            for (; scanned <= next; ++scanned) {
                char c = list[scanned];
                if (c == ' ') {
                    lastBlank = scanned;
                    doubleQuotes = doubleRun;
                    singleQuotes = singleRun;
                } else if (c == '"') {
                    ++doubleRun;
                } else if (c == '\'') {
                    ++singleRun;
                }
            }
            if (lastBlank != npos) {
                std::string_view candidate = list.substr(equals + 1, lastBlank - equals - 1);
                bool openQuote = !candidate.empty() && ((candidate[0] == '"' && doubleQuotes % 2 == 1) ||
                                                        (candidate[0] == '\'' && singleQuotes % 2 == 1));
                if (!openQuote) {
                    value = candidate;
                    found = true;
                    break;
                }
            }
            next = list.find('=', next + 1);
        }
        if (!found) {
            value = list.substr(equals + 1);
        }
    }
    // The name, the "=", the value and one separating blank.
    size_t consumed = name.size() + value.size() + 2;
    list = consumed >= list.size() ? std::string_view() : list.substr(consumed);
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
        value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
    }
}

void XmlReader::AddAttributes(Parameters& target, std::string_view attrs) {
    while (true) {
        std::string_view name, value;
        NextParameter(attrs, name, value);
        if (name.empty()) {
            return;
        }
        target.AddParameter(name, value);  // a name with an inner blank is dropped
    }
}

void XmlReader::ReadDeclaration(std::string_view attrs) {
    while (true) {
        std::string_view name, value;
        NextParameter(attrs, name, value);
        if (name.empty()) {
            return;
        }
        if (base::EqualsIgnoreCase(base::Trim(name, base::kSpace), "version")) {
            importing_.Version(value);
        } else if (base::EqualsIgnoreCase(base::Trim(name, base::kSpace), "encoding")) {
            importing_.Encoding(value);
        }
    }
}

void XmlReader::Trim() {
    while (pos_ < text_.size() && text_[pos_] == ' ') {
        ++pos_;
    }
    while (text_.size() > pos_ && text_.back() == ' ') {
        text_.remove_suffix(1);
    }
}

bool XmlReader::HasStrayText() const {
    for (size_t i = pos_; i < text_.size(); ++i) {
        char c = text_[i];
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ') {
            return true;
        }
    }
    return false;
}

bool XmlReader::Run() {
    Trim();
    if (pos_ >= text_.size()) {
        return !importing_.stopOnLoadError_;
    }
    std::vector<Frame> stack{{&importing_, 0}};
    while (true) {
        bool result = true;
        Frame descend{};
        Step step = Scan(stack.back(), result, descend);
        if (step == Step::Descend) {
            stack.push_back(descend);
            Trim();
        } else if (step == Step::Leave) {
            // A false result at a nested level ends every outer level as well.
            stack.pop_back();
            if (stack.empty() || !result) {
                return result;
            }
        }
    }
}

XmlReader::Step XmlReader::Scan(const Frame& frame, bool& result, Frame& descend) {
    const bool stop = importing_.stopOnLoadError_;
    size_t open = text_.find('<', pos_);
    if (open == npos) {
        if (HasStrayText()) {
            result = !stop;
        }
        // Outer levels would find the same text again and decide the same way; dropping it here keeps
        // unwinding a deep nest linear.
        pos_ = text_.size();
        return Step::Leave;
    }
    const bool comment = text_.substr(open + 1, 3) == "!--";
    size_t close = comment ? text_.find("-->", open + 1) : text_.find('>', open + 1);
    if (close == npos) {
        // A tag that is never closed: the rest is dropped, like other truncated text.
        pos_ = text_.size();
        result = !stop;
        return Step::Leave;
    }
    const size_t afterSequence = close + (comment ? 3 : 1);
    std::string_view tag = Normalized(text_.substr(open, close - open + 1), tagBuffer_);
    std::string_view attrs;
    std::string_view name = TagName(tag, &attrs);
    if (!name.starts_with('!') && !attrs.empty()) {
        attrs.remove_suffix(1);
        if (attrs.ends_with('/')) {
            attrs.remove_suffix(1);
        }
    }
    if (name.starts_with('/')) {
        pos_ = close + 1;
        return Step::Leave;
    }

    size_t nextOpen = text_.find('<', close + 1);
    size_t nextClose = nextOpen == npos ? npos : text_.find('>', nextOpen + 1);
    if (nextClose == npos) {
        // No next tag, or one without its ">": the element cannot be finished.
        pos_ = text_.size();
        result = !stop;
        return Step::Leave;
    }
    std::string_view nextTag = Normalized(text_.substr(nextOpen, nextClose - nextOpen + 1), nextTagBuffer_);
    std::string_view nextName = TagName(nextTag, nullptr);
    if (nextName.starts_with('/')) {
        nextName.remove_prefix(1);
    }
    const bool selfClosing = tag.ends_with("/>");
    const bool closedByNext =
        nextTag[1] == '/' && nextName == name && !name.empty() && name[0] != '?' && name[0] != '!';

    if (selfClosing || closedByNext) {
        Fields& fields = frame.node->fields_;
        size_t before = fields.Items().size();
        if (selfClosing) {
            if (name.ends_with('/')) {
                name.remove_suffix(1);
            }
            fields.AddField(name, "", importing_.encodePassword_, importing_.cryptType_);
            pos_ = nextOpen;
        } else {
            fields.AddField(name, text_.substr(close + 1, nextOpen - close - 1), "", 3);
            size_t after = text_.find('<', nextClose + 1);
            pos_ = after == npos ? text_.size() : after;
        }
        if (fields.Items().size() > before) {
            AddAttributes(fields.Items().back()->Parameters(), attrs);
        }
        return Step::Next;
    }

    size_t after = text_.find('<', afterSequence);
    pos_ = after == npos ? text_.size() : after;
    if (name.empty() || name[0] == '?' || name[0] == '!') {
        if (base::EqualsIgnoreCase(name, "?xml")) {
            if (attrs.ends_with('?')) {
                attrs.remove_suffix(1);
            }
            ReadDeclaration(attrs);
        }
        return Step::Next;
    }
    Document* node = frame.node;
    if (node->name_.empty()) {
        node->Name(name);  // tag names end at the first blank, so the name rule cannot refuse it
        AddAttributes(node->parameters_, attrs);
        if (frame.level == 0) {
            descend = {node, 1};
            return Step::Descend;
        }
        return Step::Next;
    }
    if (frame.level == 0) {
        // The root element only stands for the named importing node.
        descend = {node, 1};
        return Step::Descend;
    }
    node->childs_.AddChild(name);
    Document* child = node->childs_.Items().back().get();
    child->encodePassword_ = importing_.encodePassword_;
    child->cryptType_ = importing_.cryptType_;
    child->stopOnLoadError_ = importing_.stopOnLoadError_;
    AddAttributes(child->parameters_, attrs);
    descend = {child, frame.level + 1};
    return Step::Descend;
}

bool Document::XMLImport(std::string_view XML) {
    return XmlReader(*this, XML).Run();
}

bool Document::XMLImportFile(std::string_view PathFile) {
    std::string path(PathFile);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        WriteEventLog("File not found: " + path);
        return false;
    }
    std::string text;
    if (!base::ReadWholeFile(path, text)) {
        WriteEventLog("I/O error: " + path);
        return false;
    }
    return XMLImport(text);
}

void Document::GetNextParameter(std::string& ParamList, std::string& Name, std::string& Value) {
    std::string_view list = ParamList;
    std::string_view name, value;
    XmlReader::NextParameter(list, name, value);
    std::string takenName(name), takenValue(value), rest(list);
    Name = std::move(takenName);
    Value = std::move(takenValue);
    ParamList = std::move(rest);
}

}  // namespace docstore
