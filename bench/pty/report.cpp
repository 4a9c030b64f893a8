/*
 * Turns the measured figures into a table for people and a JSON file for programs. Build runs the
 * Add functions in turn, each writing one section into the same Builder, which keeps table rows,
 * named figures and judged targets in separate lists. PrintReport shows the rows and counts the
 * targets; WriteJson writes the figures and the targets, but not the rows. Both call Build on the
 * same input, so table and file rest on the same limits.
 */
#include "pty/report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

namespace merivand::bench {

namespace {

// Either a section title or a figure line: PrintReport goes by whether heading is empty, and for a
// title uses only heading and peerColumn.
struct Row {
  std::string heading;  // a section title instead of a figure
  std::string peerColumn;
  std::string label;
  std::string mine;
  std::string peer;
  std::string target;
  // Empty for a row without a verdict, whether it has no target or the target could not be judged.
  std::optional<bool> met;
};

struct Target {
  std::string name;
  double value = 0;
  // Text for the reader only. The comparison itself is made where Judge is called, so a changed
  // limit must be changed in both places, and in the row's target text.
  std::string limit;
  std::optional<bool> met;  // none: could not be judged
};

std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// Microseconds, with the unit that keeps them readable.
std::string Micros(double us) {
  // Keeps about three digits: 42.31 gives "42.3 us", 850.4 "850 us", 1234 "1.23 ms" and 12345
  // "12.3 ms".
  if (us >= 10000) return Fixed(us / 1000, 1) + " ms";
  if (us >= 1000) return Fixed(us / 1000, 2) + " ms";
  return Fixed(us, us >= 100 ? 0 : 1) + " us";
}

std::string MedianP90(const Stats& s) { return Micros(s.median) + " / " + Micros(s.p90); }

// The " ns" belongs to the second branch only, as Micros brings its own unit: 250 gives "250 ns",
// 1500 gives "1.5 us".
std::string Nanos(double ns) { return ns >= 1000 ? Micros(ns / 1000) : Fixed(ns, ns >= 100 ? 0 : 2) + " ns"; }

std::string MiB(std::uint64_t kib) { return Fixed(static_cast<double>(kib) / 1024.0, 2) + " MiB"; }

// The order of the calls is the order of the output in each list.
class Builder {
 public:
  void Heading(std::string title, std::string peerColumn = {}) {
    rows.push_back({std::move(title), std::move(peerColumn), {}, {}, {}, {}, {}});
  }
  void Line(std::string label, std::string mine, std::string peer = {}, std::string target = {},
            std::optional<bool> met = {}) {
    rows.push_back({{}, {}, std::move(label), std::move(mine), std::move(peer), std::move(target), met});
  }
  // The key becomes a member name in the JSON object and nothing here looks for duplicates, so
  // callers must keep keys distinct.
  void Figure(const std::string& key, double value) { figures.emplace_back(key, value); }
  // Records the target and hands `met` back unchanged, so that the caller can give the same
  // verdict to its table row. A target noted here without a row still counts in the totals.
  std::optional<bool> Judge(std::string name, double value, std::string limit, std::optional<bool> met) {
    targets.push_back({std::move(name), value, std::move(limit), met});
    return met;
  }

  std::vector<Row> rows;
  std::vector<std::pair<std::string, double>> figures;
  std::vector<Target> targets;
};

void AddIdle(const Figures& f, Builder& b) {
  const IdleFigures& me = f.idle.program;
  const IdleFigures& peer = f.idle.peer;
  b.Heading("Idle on the main screen, 80x25 pty, " + Fixed(me.seconds, 1) + " s", f.peerName);
  // Returns before any Figure or Judge call, so a failed run leaves no zeros in the JSON that
  // could pass for results.
  if (!me.ok) {
    b.Line("program", "failed: " + me.error);
    return;
  }
  // The peer's column shows its figure, else its error, else a dash; a failed peer does not hold
  // back the program's own rows.
  auto peerText = [&](const std::string& text) { return peer.ok ? text : peer.error.empty() ? "-" : peer.error; };
  b.Figure("idle.cpu_percent", me.cpuPercent);
  b.Figure("idle.bytes_per_second", me.bytesPerSecond);
  b.Figure("idle.wakeups_per_second", me.wakeupsPerSecond);
  b.Figure("idle.peak_rss_kib", static_cast<double>(me.peakKiB));
  if (peer.ok) {
    b.Figure("peer.idle.cpu_percent", peer.cpuPercent);
    b.Figure("peer.idle.bytes_per_second", peer.bytesPerSecond);
    b.Figure("peer.idle.wakeups_per_second", peer.wakeupsPerSecond);
    b.Figure("peer.idle.peak_rss_kib", static_cast<double>(peer.peakKiB));
  }
  // The tick count moves in steps of 0.1 % over ten seconds: the scheduler's
  // nanoseconds, where there, decide.
  const double judged = me.haveSched ? me.cpuPercentSched : me.cpuPercent;
  // Judged once, though there may be two CPU rows: the verdict goes to the scheduler row when
  // there is one, and the tick row then shows no target.
  const auto cpuMet = b.Judge("idle CPU, % of one core", judged, "< 0.1", judged < 0.1);
  b.Line("CPU, % of one core (utime+stime)", Fixed(me.cpuPercent, 3), peerText(Fixed(peer.cpuPercent, 3)),
         me.haveSched ? "" : "< 0.1", me.haveSched ? std::nullopt : cpuMet);
  if (me.haveSched) {
    b.Figure("idle.cpu_percent_sched", me.cpuPercentSched);
    if (peer.ok && peer.haveSched) b.Figure("peer.idle.cpu_percent_sched", peer.cpuPercentSched);
    b.Line("CPU, % of one core (scheduler ns)", Fixed(me.cpuPercentSched, 4), peerText(Fixed(peer.cpuPercentSched, 4)),
           "< 0.1", cpuMet);
  }
  // Strictly below: an equal rate misses. Without the peer's figures the target stays unjudged
  // rather than missed.
  const auto bytesMet = b.Judge("idle bytes per second below the peer's", me.bytesPerSecond, "< peer",
                                peer.ok ? std::optional<bool>(me.bytesPerSecond < peer.bytesPerSecond) : std::nullopt);
  b.Line("bytes to the terminal per second", Fixed(me.bytesPerSecond, 1), peerText(Fixed(peer.bytesPerSecond, 1)),
         "< peer", bytesMet);
  // The wording allows for a clock that ticks once a second plus a little: 1.4 is met, 1.6 is
  // missed.
  const auto wakeMet =
      b.Judge("idle wake-ups per second", me.wakeupsPerSecond, "about 1 (<= 1.5)", me.wakeupsPerSecond <= 1.5);
  b.Line("wake-ups per second (all threads)", Fixed(me.wakeupsPerSecond, 2), peerText(Fixed(peer.wakeupsPerSecond, 2)),
         "about 1 (<= 1.5)", wakeMet);
  b.Line("peak resident memory (VmHWM)", MiB(me.peakKiB), peerText(MiB(peer.peakKiB)));
}

void AddLatency(const Figures& f, Builder& b) {
  b.Heading("Latency through the pty, median / 90th percentile");
  // A failed round trip does not end the section; the rows that divide by its median are left out
  // further down.
  if (!f.roundTripError.empty()) {
    b.Line("round trip, 1 byte to a raw cat and back", "failed: " + f.roundTripError);
  } else {
    b.Figure("pty_round_trip.median_us", f.roundTrip.median);
    b.Figure("pty_round_trip.p90_us", f.roundTrip.p90);
    b.Line("round trip, 1 byte to a raw cat (" + std::to_string(f.roundTrip.count) + ")", MedianP90(f.roundTrip), "",
           "the floor");
  }
  // Without a single F1 run the section ends here, and no F5 or print-out rows follow.
  if (f.keys.f1.count == 0) {
    b.Line("F1 to complete entry screen", "failed: " + f.keys.error);
    return;
  }
  const KeyFigures& k = f.keys;
  b.Figure("f1_entry_screen.median_us", k.f1.median);
  b.Figure("f1_entry_screen.p90_us", k.f1.p90);
  const auto underMs = b.Judge("F1 to entry screen, median us", k.f1.median, "< 1000", k.f1.median < 1000);
  b.Line("F1 to complete entry screen (" + std::to_string(k.f1.count) + ")", MedianP90(k.f1), "", "< 1 ms median",
         underMs);
  // The median is a divisor only when round trips were measured. With a round trip of 40 us, an F1
  // median of 600 us is 15 trips and met; 900 us is 22.5 and missed, although it is under the
  // millisecond.
  if (f.roundTrip.count > 0) {
    const double trips = k.f1.median / f.roundTrip.median;
    b.Figure("f1_entry_screen.round_trips", trips);
    const auto near = b.Judge("F1 to entry screen, in round trips", trips, "<= 20", trips <= 20);
    b.Line("  the same in round trips", Fixed(trips, 1), "", "<= 20", near);
  }
  if (k.f5.count > 0) {
    b.Figure("f5_form_feed.median_us", k.f5.median);
    b.Figure("f5_form_feed.p90_us", k.f5.p90);
    b.Line("F5 to form feed in the printer file (" + std::to_string(k.f5.count) + ")", MedianP90(k.f5));
    if (f.roundTrip.count > 0) b.Line("  the same in round trips", Fixed(k.f5.median / f.roundTrip.median, 1));
  }
  // An error can stand beside usable figures, when some runs succeeded before it; both are then
  // shown.
  if (!k.error.empty()) b.Line("keys", "failed: " + k.error);
  const PrintFigures& p = f.prints;
  // MeasurePrintOuts returns at its first failure, leaving the later figures unset. So one error,
  // even in the PDF half, drops all four rather than show zeros.
  if (!p.error.empty()) {
    b.Line("F3 and F7 to printer files", "failed: " + p.error);
    return;
  }
  // The names are the JSON key prefixes: the first gives f3_text_file.median_us and
  // f3_text_file.p90_us.
  const std::pair<const char*, const Stats*> prints[] = {
      {"f3_text_file", &p.f3Text}, {"f7_text_file", &p.f7Text}, {"f3_pdf_file", &p.f3Pdf}, {"f7_pdf_file", &p.f7Pdf}};
  for (const auto& [name, stats] : prints) {
    b.Figure(std::string(name) + ".median_us", stats->median);
    b.Figure(std::string(name) + ".p90_us", stats->p90);
  }
  b.Line("F3 / F7 to a text printer file", MedianP90(p.f3Text) + "; " + MedianP90(p.f7Text));
  b.Line("F3 / F7 to a PDF printer file, drawn and replaced", MedianP90(p.f3Pdf) + "; " + MedianP90(p.f7Pdf));
}

void AddKeyEcho(const Figures& f, Builder& b) {
  const EchoFigures& e = f.echo;
  b.Heading("Key echo, letters 20-50 ms apart, to the first byte back", f.echoPeerName);
  // Both series are needed, as the echo is judged in round trips. The program's own error is shown
  // first, the round trip's only when there is none.
  if (e.program.count == 0 || e.roundTrip.count == 0) {
    b.Line("key echo", "failed: " + (e.error.empty() ? e.roundTripError : e.error));
    return;
  }
  // An error discards the peer's figures even if some letters were measured.
  const bool havePeer = e.peer.count > 0 && e.peerError.empty();
  const std::string peerFailed = e.peerError.empty() ? "-" : e.peerError;
  b.Figure("key_echo.round_trip.median_us", e.roundTrip.median);
  b.Figure("key_echo.median_us", e.program.median);
  b.Figure("key_echo.p90_us", e.program.p90);
  b.Figure("key_echo.wakeups_per_key", e.wakeupsPerKey);
  // Comes ready from the measurement, unlike the F1 figure, which is divided here.
  const double trips = e.programTrips;
  const double peerTrips = havePeer ? e.peerTrips : 0;
  b.Figure("key_echo.round_trips", trips);
  if (havePeer) {
    b.Figure("peer.key_echo.median_us", e.peer.median);
    b.Figure("peer.key_echo.p90_us", e.peer.p90);
    b.Figure("peer.key_echo.round_trips", peerTrips);
    b.Figure("peer.key_echo.wakeups_per_key", e.peerWakeupsPerKey);
  }
  b.Line("round trip through a raw cat, typed in turn (" + std::to_string(e.roundTrip.count) + ")",
         MedianP90(e.roundTrip), "", "the floor");
  b.Line("echo (" + std::to_string(e.program.count) + " letters)", MedianP90(e.program),
         havePeer ? MedianP90(e.peer) : peerFailed);
  // Equal to the peer is enough here, unlike the idle bytes; without a peer there is no verdict.
  const auto met = b.Judge("key echo in round trips, no more than the peer's", trips, "<= peer",
                           havePeer ? std::optional<bool>(trips <= peerTrips) : std::nullopt);
  b.Line("  in round trips beside it (median)", Fixed(trips, 2), havePeer ? Fixed(peerTrips, 2) : peerFailed, "<= peer",
         met);
  b.Line("context switches per letter, all threads", Fixed(e.wakeupsPerKey, 2),
         havePeer ? Fixed(e.peerWakeupsPerKey, 2) : peerFailed);
  if (!e.error.empty()) b.Line("key echo", "failed: " + e.error);
}

void AddStartUp(const Figures& f, Builder& b) {
  b.Heading("Start-up and memory");
  if (f.start.start.count == 0) {
    b.Line("start-up", "failed: " + f.start.error);
  } else {
    b.Figure("startup.median_us", f.start.start.median);
    b.Figure("startup.p90_us", f.start.start.p90);
    const auto met = b.Judge("start-up, median us", f.start.start.median, "< 10000", f.start.start.median < 10000);
    b.Line("spawn to complete main screen (" + std::to_string(f.start.start.count) + ")", MedianP90(f.start.start), "",
           "< 10 ms median", met);
  }
  // The largest of three separate runs; one whose peak is unknown holds 0 and so drops out of the
  // maximum.
  const std::uint64_t peak = std::max({f.start.peakKiB, f.keys.peakKiB, f.idle.program.peakKiB});
  // Zero means that no run knew its peak; the rows below are then left out.
  if (peak == 0) return;
  b.Figure("peak_rss_kib", static_cast<double>(peak));
  if (f.start.peakKiB > 0) b.Line("peak resident memory right after start", MiB(f.start.peakKiB));
  if (f.keys.peakKiB > 0) b.Line("peak resident memory after the F1 and F5 runs", MiB(f.keys.peakKiB));
  // 3.8 MiB, in KiB.
  constexpr std::uint64_t kPeakLimitKiB = 3891;
  // 3.8 x 1024 is 3891.2, cut to a whole KiB. The comparison uses KiB, not the rounded text: 3892
  // is missed, yet is shown as "3.80 MiB".
  const auto met = b.Judge("peak resident memory, KiB", static_cast<double>(peak), "<= 3891", peak <= kPeakLimitKiB);
  b.Line("peak resident memory, highest seen", MiB(peak), "", "<= 3.8 MiB", met);
  if (f.spooler.f3.count > 0 && f.spooler.lp.count > 0) {
    b.Figure("spooler.f3_queued_median_us", f.spooler.f3.median);
    b.Figure("spooler.lp_queued_median_us", f.spooler.lp.median);
    // The limit moves with lp on the same machine: an lp median of 20000 us gives "< 30000", so
    // 29000 is met. That is why both series must have runs.
    const double limit = 1.5 * f.spooler.lp.median;
    const auto met = b.Judge("F3 to the job queued, within 1.5 x lp's median, us", f.spooler.f3.median,
                             "< " + Fixed(limit, 0), f.spooler.f3.median < limit);
    b.Line("F3 to the job queued at the spooler, " + std::to_string(f.spooler.queues) + " queues, median / 90th pct.",
           MedianP90(f.spooler.f3), "lp " + MedianP90(f.spooler.lp), "< 1.5 x lp", met);
  }
  // With neither a memory figure nor an error, nothing is shown and no target is added.
  if (f.spooler.residentKiB > 0) {
    b.Figure("spooler.rss_kib", static_cast<double>(f.spooler.residentKiB));
    b.Figure("spooler.peak_rss_kib", static_cast<double>(f.spooler.peakKiB));
    b.Line("resident memory after one print to the spooler (peak)",
           MiB(f.spooler.residentKiB) + " (" + MiB(f.spooler.peakKiB) + ")");
  } else if (!f.spooler.error.empty()) {
    b.Line("one print to the spooler", "failed: " + f.spooler.error);
  }
  if (f.prints.residentKiB > 0) {
    b.Figure("pdf_file.rss_kib", static_cast<double>(f.prints.residentKiB));
    b.Line("resident memory after the PDF file's pages (cairo mapped)", MiB(f.prints.residentKiB));
  }
  // A failure here counts as a missed target, recorded with the value 0, where a failed peer only
  // leaves its targets unjudged. With no error and no peak there is no row at all.
  if (!f.longLine.error.empty()) {
    b.Line("peak memory printing a 300 MB one-line form", "failed: " + f.longLine.error, "", "< 8 MiB", false);
    b.Judge("peak memory printing a 300 MB one-line form, KiB", 0, "< 8192", false);
  } else if (f.longLine.peakKiB > 0) {
    b.Figure("long_line_print.peak_rss_kib", static_cast<double>(f.longLine.peakKiB));
    b.Figure("long_line_print.seconds", f.longLine.seconds);
    // 8 MiB are 8192 KiB, and exactly 8192 is already a miss.
    const auto longMet = b.Judge("peak memory printing a 300 MB one-line form, KiB",
                                 static_cast<double>(f.longLine.peakKiB), "< 8192", f.longLine.peakKiB < 8192);
    b.Line("peak memory printing a 300 MB one-line form (" + Fixed(f.longLine.seconds, 1) + " s)",
           MiB(f.longLine.peakKiB), "", "< 8 MiB", longMet);
  }
}

void AddHeadless(const Figures& f, Builder& b) {
  b.Heading("Headless, Google Benchmark, medians");
  if (f.headless.empty()) {
    b.Line("headless benchmarks", "not run");
    return;
  }
  // An empty result tells a benchmark that did not run from one that measured 0.
  auto get = [&](const std::string& key) -> std::optional<double> {
    const auto it = f.headless.find(key);
    return it == f.headless.end() ? std::nullopt : std::optional<double>(it->second);
  };
  // Looks up name + ".ns", without which the row is left out, and name + ".bytes", which is
  // optional. The same strings serve as JSON keys. For 1234 ns and 80 bytes the text is "1.2 us,
  // 80 bytes".
  auto time = [&](const std::string& name, const std::string& label, const std::string& target = {},
                  std::optional<bool> met = {}) {
    const auto ns = get(name + ".ns");
    if (!ns) return;
    b.Figure(name + ".ns", *ns);
    std::string text = Nanos(*ns);
    if (const auto bytes = get(name + ".bytes")) {
      b.Figure(name + ".bytes", *bytes);
      text += ", " + Fixed(*bytes, 0) + " bytes";
    }
    b.Line(label, text, "", target, met);
  };
  time("BM_EventCheckInline", "event check, nothing pending (inlined)");
  // Judged before `time` is called, since that takes the finished verdict. Only the upper bound is
  // tested: 0.5 ns is met too, although the row says "1-2 ns".
  if (const auto gate = get("BM_EventCheckThroughGate.ns")) {
    const auto met = b.Judge("event check through the step gate, ns", *gate, "<= 2", *gate <= 2.0);
    time("BM_EventCheckThroughGate", "event check, nothing pending (step gate)", "1-2 ns", met);
  }
  // These names must match the keys in f.headless exactly; a benchmark renamed on one side
  // vanishes from the report without an error.
  time("BM_StepCursorRow", "one service step with its check (CursorRow)");
  time("BM_GridFullScreen", "full screen into the grid (25 x 80-char PrintText)");
  time("BM_RenderFirstPaint", "render: first paint of the main screen");
  time("BM_RenderFullScreenChange", "render: full-screen change (main <-> entry)");
  time("BM_RenderClockTick", "render: clock tick");
  time("BM_RenderUnchanged", "render: flush with nothing changed");
  time("BM_IdlePass", "one idle loop pass: key, time, flush");
}

Builder Build(const Figures& f) {
  Builder b;
  AddIdle(f, b);
  AddLatency(f, b);
  AddKeyEcho(f, b);
  AddStartUp(f, b);
  AddHeadless(f, b);
  return b;
}

std::string Verdict(const std::optional<bool>& met) {
  // Tests whether there is a verdict, not what it is; only the next line may look inside.
  if (!met) return "";
  return *met ? "met" : "MISSED";
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
      // escaped as control characters.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Backslash, u, four digits and the closing null take seven.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Number(double v) {
  char buffer[64];
  // Six significant digits: 1234567 becomes 1.23457e+06, which JSON accepts as a number.
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

}  // namespace

// Returns how many targets were missed, so 0 means that none was; targets without a verdict do not
// raise it.
int PrintReport(const Figures& f, std::ostream& out) {
  const Builder b = Build(f);
  // Reused for each row; snprintf cuts what does not fit rather than write past the end.
  char line[512];
  out << "\nMeriVand benchmarks, " << f.date << ", " << f.cores << " cores, " << f.system << "\n";
  for (const Row& r : b.rows) {
    if (!r.heading.empty()) {
      // The title's 52 columns equal the two blanks and 50 columns of a figure row, which keeps
      // the later columns in line.
      std::snprintf(line, sizeof line, "\n%-52s %-22s %-16s %s\n", r.heading.c_str(), "merivand", r.peerColumn.c_str(),
                    "target");
      out << line;
      continue;
    }
    std::snprintf(line, sizeof line, "  %-50s %-22s %-16s %-18s %s\n", r.label.c_str(), r.mine.c_str(), r.peer.c_str(),
                  r.target.c_str(), Verdict(r.met).c_str());
    out << line;
  }
  int missed = 0;
  int met = 0;
  for (const Target& t : b.targets) {
    // Compared with a full optional, because an empty one equals neither true nor false. Of 12
    // targets with 8 met and 1 missed, 3 are reported as not judged.
    if (t.met == std::optional<bool>(false)) ++missed;
    if (t.met == std::optional<bool>(true)) ++met;
  }
  out << "\nTargets: " << met << " met, " << missed << " missed, "
      << (b.targets.size() - static_cast<std::size_t>(met + missed)) << " not judged\n";
  return missed;
}

// If the path cannot be opened, the stream is in its failed state from the start, the output below
// has no effect and the result is false.
bool WriteJson(const Figures& f, const std::string& path) {
  const Builder b = Build(f);
  std::ofstream out(path);
  out << "{\n  \"date\": " << Quoted(f.date) << ",\n  \"cores\": " << f.cores << ",\n  \"system\": " << Quoted(f.system)
      << ",\n  \"peer\": " << Quoted(f.peerName) << ",\n  \"figures\": {";
  // The comma goes before each entry but the first, since JSON allows none after the last; an
  // empty list still gives a valid object.
  for (std::size_t i = 0; i < b.figures.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n") << "    " << Quoted(b.figures[i].first) << ": " << Number(b.figures[i].second);
  }
  out << "\n  },\n  \"targets\": [";
  for (std::size_t i = 0; i < b.targets.size(); ++i) {
    const Target& t = b.targets[i];
    // "met" has three values: null stands for a target that could not be judged, so readers must
    // not take it for false.
    out << (i == 0 ? "\n" : ",\n") << "    {\"name\": " << Quoted(t.name) << ", \"value\": " << Number(t.value)
        << ", \"limit\": " << Quoted(t.limit) << ", \"met\": " << (t.met ? (*t.met ? "true" : "false") : "null") << "}";
  }
  out << "\n  ]\n}\n";
  return static_cast<bool>(out);
}

}  // namespace merivand::bench
