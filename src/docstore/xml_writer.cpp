// The store's XML text form: CR LF line ends, one TAB per level, parameters as attributes, then fields,
// then child nodes. A node without fields and children is written as an empty element.
#include <algorithm>
#include <string>
#include <vector>

#include "base/files.h"
#include "docstore/append_string.h"
#include "docstore/document.h"
#include "docstore/event_log.h"

namespace docstore {

class XmlWriter {
  public:
    static std::string Write(Document& root);

  private:
    explicit XmlWriter(AppendString& out) : out_(out) {}

    void Indent(size_t level);
    void Attributes(const Parameters& parameters);
    // Writes the start of a node; true when it has content and so needs its end tag later.
    bool Open(Document& node, size_t level);
    void Close(const Document& node, size_t level);

    AppendString& out_;
    std::string tabs_;
};

void XmlWriter::Indent(size_t level) {
    if (tabs_.size() < level) {
        tabs_.assign(std::max(level, tabs_.size() * 2), '\t');
    }
    out_.AddToString(std::string_view(tabs_).substr(0, level));
}

void XmlWriter::Attributes(const Parameters& parameters) {
    for (const ParameterPtr& parameter : parameters.Items()) {
        out_.AddToString(' ');
        out_.AddToString(parameter->NameView());
        out_.AddToString("=\"");
        out_.AddToString(parameter->ValueView());
        out_.AddToString('"');
    }
}

bool XmlWriter::Open(Document& node, size_t level) {
    Indent(level);
    out_.AddToString('<');
    out_.AddToString(node.name_);
    Attributes(node.parameters_);
    if (node.fields_.Items().empty() && node.childs_.Items().empty()) {
        out_.AddToString("/>\r\n");
        return false;
    }
    out_.AddToString(">\r\n");
    for (const FieldPtr& field : node.fields_.Items()) {
        Indent(level + 1);
        out_.AddToString('<');
        out_.AddToString(field->NameView());
        Attributes(field->Parameters());
        if (!field->HasValue()) {
            out_.AddToString("/>\r\n");
            continue;
        }
        // The stored form is already escaped and holds no bare "<" or ">", so it is the escaped value.
        out_.AddToString('>');
        out_.AddToString(field->StoredValue());
        out_.AddToString("</");
        out_.AddToString(field->NameView());
        out_.AddToString(">\r\n");
    }
    return true;
}

void XmlWriter::Close(const Document& node, size_t level) {
    Indent(level);
    out_.AddToString("</");
    out_.AddToString(node.name_);
    out_.AddToString(">\r\n");
}

std::string XmlWriter::Write(Document& root) {
    if (root.name_.empty()) {
        root.name_ = "xml";
    }
    AppendString out;
    XmlWriter writer(out);
    bool hasContent = !root.fields_.Items().empty() || !root.childs_.Items().empty();
    if (!hasContent) {
        writer.Open(root, 0);
        std::string text = out.Release();
        return text == "<xml/>\r\n" ? std::string() : text;
    }
    if (root.version_.empty()) {
        root.version_ = "1.0";
    }
    if (root.encoding_.empty()) {
        root.encoding_ = "ISO-8859-1";
    }
    out.AddToString("<?xml version=\"");
    out.AddToString(root.version_);
    out.AddToString("\" encoding=\"");
    out.AddToString(root.encoding_);
    out.AddToString("\" application=\"Tamix Launcher\"?>\r\n");

    // Depth-first with an explicit stack, so depth costs heap, not call stack. A node already on the
    // path being written is skipped like the busy root, which cuts cycles made with SetChild.
    struct Frame {
        Document* node;
        size_t nextChild;
    };
    std::vector<Frame> path;
    auto clearPath = [&path] {
        for (Frame& frame : path) {
            frame.node->onWritePath_ = false;
        }
    };
    try {
        writer.Open(root, 0);
        root.onWritePath_ = true;
        path.push_back({&root, 0});
        while (!path.empty()) {
            Frame& frame = path.back();
            const auto& children = frame.node->childs_.Items();
            if (frame.nextChild < children.size()) {
                Document* child = children[frame.nextChild++].get();
                if (child->busy_ || child->onWritePath_ || child->name_.empty()) {
                    continue;
                }
                if (writer.Open(*child, path.size())) {
                    child->onWritePath_ = true;
                    path.push_back({child, 0});
                }
                continue;
            }
            writer.Close(*frame.node, path.size() - 1);
            frame.node->onWritePath_ = false;
            path.pop_back();
        }
    } catch (...) {
        clearPath();
        throw;
    }
    return out.Release();
}

std::string Document::XMLExport() {
    busy_ = true;
    try {
        std::string text = XmlWriter::Write(*this);
        busy_ = false;
        return text;
    } catch (...) {
        busy_ = false;
        throw;
    }
}

bool Document::XMLExportFile(std::string_view Filename) {
    return StringtoFile(XMLExport(), Filename);
}

bool Document::StringtoFile(std::string_view Contenido, std::string_view Filename) {
    if (!base::ReplaceFile(std::string(Filename), Contenido)) {
        WriteEventLog("Error en función StringtoFile");
        return false;
    }
    return true;
}

}  // namespace docstore
