// Any template must expand without a crash or a hang: the result is text or a StoreError.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "docstore/docstore.h"
#include "docstore/object_registry.h"
#include "docstore/template_engine.h"

namespace {

// A small tree with the shapes templates walk: a block list two levels deep, numbers, dates, and values
// that bring markup back into the text.
docstore::DocumentPtr Tree() {
    auto root = std::make_shared<docstore::Document>();
    root->Name("root");
    root->Fields().AddField("n", "7");
    root->Fields().AddField("name", "Smith");
    root->Fields().AddField("when", "2024-01-05 07:09:03");
    root->Fields().AddField("tpl", "[<@field ID=\"n\" for=\"000\">]");
    root->Fields().AddField("self", "<@field ID=\"self\">");
    root->Fields().AddField("ref", "var(ref)");
    root->Fields().AddField("block", "<@open ID=\"items.item\">B<@close ID=\"items.item\">");
    docstore::Document& items = *root->Childs().Child(root->Childs().AddChild("items"));
    for (const char* value : {"3", "10", "abc"}) {
        docstore::Document& item = *items.Childs().Child(items.Childs().AddChild("item"));
        item.Parameters().AddParameter("k", value);
        item.Fields().AddField("n", value);
        item.Fields().AddField("tpl", "<@field ID=\"n\">");
        docstore::Document& part = *item.Childs().Child(item.Childs().AddChild("part"));
        part.Fields().AddField("p", value);
    }
    return root;
}

// With an odd first byte, bytes below 32 stand for pieces of markup, so that short inputs reach blocks,
// conditions and functions without a dictionary.
std::string Template(std::string_view input) {
    static constexpr std::string_view kPieces[32] = {
        "<@open ",    "<@close ID=\"",
        "<@field ",   "ID=\"",
        "items.item", "\">",
        " when=\"",   "var(n)",
        " start=\"",  " stop=\"",
        "<sendmail ", "</sendmail>",
        " for=\"",    " con=\"$value=",
        "|",          " cal=\"text,join,",
        " LET=\"",    " mid=\"",
        " lef=\"",    "random(",
        "$value",     "\"",
        " or ",       " and ",
        "tpl",        "self",
        "ref",        "block",
        "part",       "\r\n",
        ">",          "<@open ID=\"items.item\">",
    };
    if (input.empty() || (static_cast<unsigned char>(input[0]) & 1) == 0) {
        return std::string(input);
    }
    std::string text;
    for (char c : input.substr(1)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) {
            text += kPieces[byte];
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    docstore::SetEventLogSink([](const std::string&) {});
    auto registry = std::make_shared<docstore::ObjectRegistry>();
    registry->Register("text", "join", [](const std::vector<std::string>& arguments) {
        std::string joined;
        for (const std::string& argument : arguments) {
            joined += argument;
        }
        return joined;
    });
    docstore::SetObjectRegistry(registry);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = Template(std::string_view(reinterpret_cast<const char*>(data), size));
    const docstore::DocumentPtr root = Tree();
    try {
        root->HTMLExport(text);
    } catch (const docstore::StoreError&) {
    }
    // The tree stays writable and readable whatever the expansion left in it.
    root->XMLExport();
    return 0;
}
