// Template expansion over a block of N children with a few field tags each: the time should grow with
// the output, so the time per child stays flat from 1,000 to 10,000 children.
#include <benchmark/benchmark.h>

#include <string>

#include "docstore/docstore.h"

namespace {

// Functions whose result reads back the same, so every iteration does the same work on the same tree.
constexpr const char* kTemplate =
    "<html><body><table>\r\n"
    "<@open ID=\"rows.row\" when=\"var(amount)>=0\">"
    "<tr><td><@field ID=\"name\" for=\"upp\"></td><td><@field ID=\"amount\" for=\"0.00\"></td>"
    "<td><@field ID=\"note\" lef=\"12\"></td><td><@field ID=\"kind\" "
    "con=\"$value=a|first|other\"></td></tr>\r\n"
    "<@close ID=\"rows.row\">"
    "</table></body></html>\r\n";

docstore::DocumentPtr Rows(int64_t count) {
    auto root = std::make_shared<docstore::Document>();
    root->Name("report");
    docstore::Document& rows = *root->Childs().Child(root->Childs().AddChild("rows"));
    for (int64_t i = 0; i < count; ++i) {
        docstore::Document& row = *rows.Childs().Child(rows.Childs().AddChild("row"));
        row.Fields().AddField("name", "ROW " + std::to_string(i));
        row.Fields().AddField("amount", std::to_string(i % 977) + ".25");
        row.Fields().AddField("note", "a short note");
        row.Fields().AddField("kind", i % 2 == 0 ? "first" : "other");
    }
    return root;
}

void BM_BlockOverChildren(benchmark::State& state) {
    const docstore::DocumentPtr root = Rows(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string html = root->HTMLExport(kTemplate);
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.SetComplexityN(state.range(0));
    state.counters["output_bytes"] = static_cast<double>(bytes);
    // Seconds per child, shown as a time per child.
    state.counters["per_child"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockOverChildren)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Many top-level field tags in one text: each distinct tag is one pass over the rest of the text.
void BM_FieldTagsAtTopLevel(benchmark::State& state) {
    auto root = std::make_shared<docstore::Document>();
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string name = "f" + std::to_string(i);
        root->Fields().AddField(name, "value " + std::to_string(i));
        text += "<p><@field ID=\"" + name + "\" for=\"upp\"></p>\r\n";
    }
    for (auto _ : state) {
        std::string html = root->HTMLExport(text);
        benchmark::DoNotOptimize(html);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FieldTagsAtTopLevel)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
