// XML import and export of the document store on a ~10 MB document in its own text form, beside pugixml
// and tinyxml2 parsing and printing the same text; then the ratios and the memory an imported tree takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "docstore/docstore.h"

#ifdef TAMIX_HAVE_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef TAMIX_HAVE_TINYXML2
#include <tinyxml2.h>
#endif

// Heap accounting for the memory figure; only counts while `g_counting` is set (single thread).
namespace {
// Builds one synthetic XML text, measures the heap an imported tree of it takes, then times import
// and export against whichever peer libraries are compiled in. The benchmarks share the text
// through DocumentText, which builds it on first use and hands out the same string afterwards. The
// replaced global operator new and delete feed the counters here, but only between the two
// switches of g_counting in PrintMemory. RatioReporter sits between the benchmark library and the
// console, storing times by benchmark name, so the ratios can be printed only after the benchmarks
// have run.
bool g_counting = false;
size_t g_liveBytes = 0;
size_t g_peakBytes = 0;
}  // namespace

// Replaces the allocator for the whole program, so allocations inside the standard library's
// containers are counted too. Memory taken by calling malloc directly is not.
void* operator new(size_t size) {
    // A request for zero bytes becomes one byte, since malloc(0) may return null and the check
    // below would then throw for a request that did not fail.
    void* block = std::malloc(size ? size : 1);
    if (!block) {
        throw std::bad_alloc();
    }
    if (g_counting) {
        // Counts the block's usable size, which can exceed the requested size. Delete has only the
        // pointer to go by, so both sides must measure the same way to balance.
        g_liveBytes += malloc_usable_size(block);
        g_peakBytes = std::max(g_peakBytes, g_liveBytes);
    }
    return block;
}
void operator delete(void* block) noexcept {
    if (block && g_counting) {
        // A block allocated before counting began may be freed while it is on. Capping the
        // subtraction at the current total keeps the unsigned counter at 0 instead of letting it
        // wrap to a huge value.
        g_liveBytes -= std::min(g_liveBytes, malloc_usable_size(block));
    }
    std::free(block);
}
// Compilers may call this sized form, so it forwards to the one above to keep both under the same
// accounting.
void operator delete(void* block, size_t) noexcept {
    operator delete(block);
}

namespace {

// Appends one group to the root: a comment field and 8 sets, each with 10 empty rate elements and
// a note. That gives 80 elements with two attributes each, so the text is heavy in attributes.
void AddGroup(docstore::Document& root, int group) {
    root.Childs().AddChild("Group");
    // AddChild's result is not used here; the new node is picked up as the last item.
    docstore::DocumentPtr node = root.Childs().Items().back();
    node->Parameters().AddParameter("id", std::to_string(group));
    node->Fields().AddField("Comment", "Rates of group " + std::to_string(group) + ", kept by hand");
    for (int set = 0; set < 8; ++set) {
        node->Childs().AddChild("Set");
        docstore::DocumentPtr rules = node->Childs().Items().back();
        rules->Parameters().AddParameter("n", std::to_string(set));
        for (int rule = 0; rule < 10; ++rule) {
            // AddField gives the index of the new field, which the next two lines use to attach
            // Min and Max. Rule 3, for example, gets Min 30 and Max 399.
            int i = rules->Fields().AddField("rate_" + std::to_string(rule), "");
            rules->Fields().Items()[i]->Parameters().AddParameter("Min", std::to_string(rule * 10));
            rules->Fields().Items()[i]->Parameters().AddParameter("Max", std::to_string(rule * 100 + 99));
        }
        // The '<' must be escaped in XML text, so the notes put escaping into the measured work as
        // well as plain copying.
        rules->Fields().AddField("Note", "values 1 < 2 for set " + std::to_string(set));
    }
}

// A randomizer-like tree: groups of rule sets, each with empty elements carrying Min and Max, and text
// leaves, three levels deep.
const std::string& DocumentText() {
    // A function-local static, so the costly build runs once and the returned reference stays
    // valid until the program exits.
    static const std::string text = [] {
        auto root = std::make_shared<docstore::Document>();
        root->Name("Randomize");
        std::string exported;
        // Export a sample to learn the size of one group, then grow to about 10 MB and export once.
        int groups = 20;
        // The bound changes while the loop runs. After the twentieth group the sample's size
        // divided by 20 gives the bytes per group, and the bound is recomputed from it. If 20
        // groups took 200,000 bytes, that is 10,000 each, and the loop would go on to 1,001
        // groups.
        for (int group = 0; group < groups; ++group) {
            AddGroup(*root, group);
            if (group == 19) {
                groups = static_cast<int>(10'000'000 / (root->XMLExport().size() / 20.0)) + 1;
            }
        }
        exported = root->XMLExport();
        return exported;
    }();
    return text;
}

void BM_DocstoreImport(benchmark::State& state) {
    const std::string& text = DocumentText();
    for (auto _ : state) {
        auto node = std::make_shared<docstore::Document>();
        benchmark::DoNotOptimize(node->XMLImport(text));
        // Freeing the tree is kept out of the import time by resetting it while the clock is
        // paused.
        state.PauseTiming();
        node.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DocstoreExport(benchmark::State& state) {
    auto node = std::make_shared<docstore::Document>();
    // The import happens once, before the timed loop, so that only the export is measured.
    node->XMLImport(DocumentText());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = node->XMLExport();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

#ifdef TAMIX_HAVE_PUGIXML
void BM_PugixmlParse(benchmark::State& state) {
    const std::string& text = DocumentText();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Collects the output in memory. The library may deliver a document in several pieces, so each
// call appends instead of replacing.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void BM_PugixmlPrint(benchmark::State& state) {
    pugi::xml_document doc;
    doc.load_buffer(DocumentText().data(), DocumentText().size());
    size_t bytes = 0;
    for (auto _ : state) {
        StringWriter writer;
        doc.save(writer);
        bytes = writer.text.size();
        benchmark::DoNotOptimize(writer.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
#endif

#ifdef TAMIX_HAVE_TINYXML2
void BM_Tinyxml2Parse(benchmark::State& state) {
    const std::string& text = DocumentText();
    for (auto _ : state) {
        tinyxml2::XMLDocument doc;
        benchmark::DoNotOptimize(doc.Parse(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Tinyxml2Print(benchmark::State& state) {
    tinyxml2::XMLDocument doc;
    doc.Parse(DocumentText().data(), DocumentText().size());
    size_t bytes = 0;
    for (auto _ : state) {
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        // CStrSize includes the terminating null, so this is one byte more than the text itself.
        bytes = static_cast<size_t>(printer.CStrSize());
        benchmark::DoNotOptimize(printer.CStr());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
#endif

// Keeps each run's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Cuts the name at the first slash, because a fixed iteration count adds a suffix:
    // "BM_DocstoreImport/iterations:5" is stored as "BM_DocstoreImport". A later run with the same
    // short name overwrites the earlier one. The call to the base class still prints the usual
    // table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            seconds_[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 for a benchmark that did not run, because it was filtered out or its library was
    // not compiled in. PrintRatio takes that as a reason to print nothing.
    double Seconds(const std::string& name) const {
        auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second;
    }

  private:
    std::map<std::string, double> seconds_;
};

// Prints our time divided by the peer's, so lower is better: 300 ms against 150 ms shows 2.00. A
// target of 0 means there is no limit to show.
void PrintRatio(const RatioReporter& reporter, const char* label, const char* ours, const char* theirs,
                double target) {
    double a = reporter.Seconds(ours), b = reporter.Seconds(theirs);
    if (a > 0 && b > 0 && target > 0) {
        std::printf("  %-26s %6.2f  (target at most %.1f)\n", label, a / b, target);
    } else if (a > 0 && b > 0) {
        std::printf("  %-26s %6.2f\n", label, a / b);
    }
}

void PrintMemory() {
    // Fetched before counting starts; otherwise building the text would be charged to the imported
    // tree.
    const std::string& text = DocumentText();
    g_liveBytes = g_peakBytes = 0;
    g_counting = true;
    auto node = std::make_shared<docstore::Document>();
    node->XMLImport(text);
    // Both figures are copied while the tree is still alive, since the reset below brings the live
    // count down again.
    size_t live = g_liveBytes, peak = g_peakBytes;
    node.reset();
    g_counting = false;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double mb = text.size() / 1e6;
    std::printf("  document: %.1f MB, %zu lines\n", mb,
                static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    std::printf(
        "  imported tree: %.1f MB live (%.2fx the text), %.1f MB peak during import (%.2fx; target < 10x)\n",
        live / 1e6, live / 1e6 / mb, peak / 1e6, peak / 1e6 / mb);
    // Linux reports ru_maxrss in kilobytes, hence the division by 1e3. The figure covers the whole
    // process, including the building of the text.
    std::printf("  process peak RSS so far: %.1f MB\n", usage.ru_maxrss / 1e3);
}

}  // namespace

// Fixed counts stop the library from choosing its own number of iterations. Keep the unit at
// milliseconds in these registrations, because ReportRuns divides by 1e3 to get seconds.
BENCHMARK(BM_DocstoreImport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DocstoreExport)->Unit(benchmark::kMillisecond)->Iterations(10);
#ifdef TAMIX_HAVE_PUGIXML
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PugixmlPrint)->Unit(benchmark::kMillisecond)->Iterations(10);
#endif
#ifdef TAMIX_HAVE_TINYXML2
BENCHMARK(BM_Tinyxml2Parse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Tinyxml2Print)->Unit(benchmark::kMillisecond)->Iterations(10);
#endif

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Memory is measured before any benchmark runs, so the peak RSS is not raised by them. It also
    // means the shared text already exists when timing starts.
    std::printf("Memory of an imported document:\n");
    PrintMemory();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Time ratios (document store / peer, same text, same run):\n");
    PrintRatio(reporter, "import / tinyxml2 parse", "BM_DocstoreImport", "BM_Tinyxml2Parse", 2.0);
    PrintRatio(reporter, "export / tinyxml2 print", "BM_DocstoreExport", "BM_Tinyxml2Print", 1.0);
    PrintRatio(reporter, "import / pugixml parse", "BM_DocstoreImport", "BM_PugixmlParse", 0);
    PrintRatio(reporter, "export / pugixml print", "BM_DocstoreExport", "BM_PugixmlPrint", 0);
    benchmark::Shutdown();
    return 0;
}
