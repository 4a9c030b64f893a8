// The headless benchmarks. Besides Google Benchmark's own output, --figures=FILE
// writes one "name value" line per figure (time per iteration in ns, and each
// counter), which the whole-program driver folds into its table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

class FigureReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, only the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
      const std::string name = run.run_name.function_name;
      const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      figures[name + ".ns"] = ns;
      for (const auto& [counter, value] : run.counters) figures[name + "." + counter] = value.value;
    }
  }
  std::map<std::string, double> figures;
};

}  // namespace

int main(int argc, char** argv) {
  std::string figuresPath;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--figures=", 10) == 0) {
      figuresPath = argv[i] + 10;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!figuresPath.empty()) {
    std::ofstream out(figuresPath);
    out.precision(6);
    for (const auto& [name, value] : reporter.figures) out << name << ' ' << value << '\n';
    if (!out) return 1;
  }
  return 0;
}
