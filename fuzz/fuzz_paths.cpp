// Any path, name or condition list must be answered without a crash or a hang. Lines of the input are
// used as the arguments of the queries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "docstore/docstore.h"

namespace {

docstore::DocumentPtr Tree() {
    auto root = std::make_shared<docstore::Document>();
    root->Name("root");
    root->Fields().AddField("f", "1");
    root->Fields().Field(0)->Parameters().AddParameter("u", "x.y");
    for (const char* k : {"1", "2", "x.y"}) {
        docstore::Document& a = *root->Childs().Child(root->Childs().AddChild("a"));
        a.Parameters().AddParameter("k", k);
        a.Fields().AddField("f", k);
        docstore::Document& b = *a.Childs().Child(a.Childs().AddChild("b"));
        b.Fields().AddField("g", k);
        b.Childs().AddChild("c");
    }
    // A node that holds itself, made with SetChild.
    const docstore::DocumentPtr loop = root->Childs().Child(root->Childs().AddChild("loop"));
    loop->Childs().AddChild("back");
    loop->Childs().SetChild(0, loop);
    return root;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t begin = 0; lines.size() < 4;) {
        const size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) {
            break;
        }
        begin = end + 1;
    }
    while (lines.size() < 4) {
        lines.emplace_back();
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    docstore::SetEventLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string_view> lines =
        Lines(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string_view path = lines[0];
    const std::string_view conditions = lines[1];
    const int32_t index = lines[2].empty() ? 0 : static_cast<unsigned char>(lines[2][0]) % 4;
    const docstore::DocumentPtr root = Tree();
    const docstore::DocumentPtr loop = root->Childs().Child("loop");
    try {
        // Negative positions are a caller's error for these two and raise std::out_of_range.
        root->Childs().Child(path, index);
        root->Fields().Field(path);
    } catch (const std::out_of_range&) {
    }
    root->SelectSingleNode(path);
    root->SearchChild(path, conditions);
    root->Childs().SearchChild(path, conditions, index % 2 == 0, true);
    root->Childs().SearchChild2(path);
    root->Fields().SearchField(path);
    try {
        root->GetChilds(path, conditions, index % 2 == 1);
    } catch (const docstore::StoreError&) {  // a name with a blank inside
    }
    root->Childs().RemoveChild(path, conditions);
    root->Fields().Sort(index % 2 == 0);
    root->Sort(index % 2 == 1);
    loop->Childs().Items().clear();  // release the cycle
    return 0;
}
