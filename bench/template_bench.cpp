// Template expansion: the time should grow with the output. A block over N children with a few field tags
// each keeps its time per child flat from 1,000 to 10,000 children; N top-level field tags grow linearly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
// The ratios below come from the median of a few repetitions: one short run of 100 tags moves by
// half its time with the machine's other work.
constexpr int kRepetitions = 7;

BENCHMARK(BM_BlockOverChildren)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Complexity();

// Many top-level field tags in one text, each naming its own field of the node: the time should grow
// with the number of tags, so 1,000 tags take at most ten times the time of 100.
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
BENCHMARK(BM_FieldTagsAtTopLevel)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Complexity();

// Keeps each benchmark's median time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const std::string& larger, const std::string& smaller, double target) const {
        const auto a = seconds_.find(larger);
        const auto b = seconds_.find(smaller);
        if (a != seconds_.end() && b != seconds_.end() && b->second > 0) {
            std::printf("  %-30s / %-30s %6.2f", larger.c_str(), smaller.c_str(), a->second / b->second);
            std::printf(target > 0 ? "  (target at most %.0f)\n" : "  (linear growth gives 10)\n", target);
        }
    }

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Time ratios (medians of %d repetitions, same run):\n", kRepetitions);
    reporter.PrintRatio("BM_FieldTagsAtTopLevel/1000", "BM_FieldTagsAtTopLevel/100", 10);
    reporter.PrintRatio("BM_FieldTagsAtTopLevel/10000", "BM_FieldTagsAtTopLevel/1000", 0);
    reporter.PrintRatio("BM_BlockOverChildren/10000", "BM_BlockOverChildren/1000", 0);
    benchmark::Shutdown();
    return 0;
}
