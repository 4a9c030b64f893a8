#include <algorithm>
#include <cmath>

#include "pty/measures.h"

namespace merivand::bench {

// Nearest-rank percentiles: every figure is one that was measured.
Stats Summarize(std::vector<double> values) {
  Stats s;
  s.count = static_cast<int>(values.size());
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  auto rank = [&](double p) {
    const auto n = static_cast<double>(values.size());
    const auto i = static_cast<std::size_t>(std::max(1.0, std::ceil(p * n))) - 1;
    return values[std::min(i, values.size() - 1)];
  };
  s.median = rank(0.5);
  s.p90 = rank(0.9);
  return s;
}

}  // namespace merivand::bench
