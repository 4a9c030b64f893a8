// Feeds the key decoder whatever a terminal might send, cut into reads at any
// place and with any pause between them, the way the keyboard thread does.
//
// Input: one options byte, then records of one plan byte and the bytes of one read:
//   options bit 0: the terminal sends Latin-1, not UTF-8; bit 1: with a terminfo key table;
//   bit 2: the terminal's answers are awaited (its control strings framed);
//   plan bits 0-3: read length - 1; bits 4-6: the pause before the read (kGapsMs);
//   plan bit 7: the keyboard thread woke late, so the bytes themselves must settle what timed out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminfo_keys.h"
#include "support/decoded_keys.h"

namespace {

using merivand::KeyDecoder;
using merivand::KeyPress;
using merivand::testing::FeedKeys;

constexpr std::int64_t kGapsMs[] = {
    0, 1, 10, KeyDecoder::kEscWaitMs - 1, KeyDecoder::kEscWaitMs, KeyDecoder::kEscWaitMs + 1, 100, 5000};
// Far beyond any deadline: everything still open has timed out.
constexpr std::int64_t kLongAfterMs = 1'000'000'000;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

// Strings like a real entry's, with some that overlap the built-in forms.
merivand::TerminfoKeys Table() {
  return merivand::TerminfoKeys::FromStrings({{"kf1", "\033OP"},
                                              {"kf3", "\033OR"},
                                              {"kf5", "\033[15~"},
                                              {"kf9", "\033[20~"},
                                              {"kf11", "\033[23~"},
                                              {"kf13", "\033[25~"},
                                              {"kcuu1", "\033OA"},
                                              {"kcub1", "\033[D"},
                                              {"khome", "\033[1~"},
                                              {"kend", "\033[4~"},
                                              {"kbs", "\177"},
                                              {"kLFT5", "\033[1;5D"},
                                              {"kdch1", "\033[3~"},
                                              {"kf2", "\033[[B"},
                                              {"kich1", "\033[2~x"}});
}

void CheckKeys(const std::vector<KeyPress>& keys) {
  for (const KeyPress& k : keys) {
    Check(k.mods <= (merivand::ModShift | merivand::ModAlt | merivand::ModCtrl), "unknown modifier bits");
    if (k.refused) Check(k.ch == 0 && k.scan == 0 && k.mods == 0, "a refused character carries a key");
    if (k.IsExtended()) Check(k.scan != 0, "a key with neither character nor scan code");
  }
}

void Append(std::vector<KeyPress>& all, const std::vector<KeyPress>& more) {
  CheckKeys(more);
  all.insert(all.end(), more.begin(), more.end());
}

std::vector<KeyPress> DecodeAtOnce(bool utf8, bool table, bool answers, std::string_view bytes) {
  KeyDecoder decoder(table ? Table() : merivand::TerminfoKeys{}, utf8);
  decoder.AwaitAnswers(answers);
  std::vector<KeyPress> keys = FeedKeys(decoder, bytes, 0);
  Append(keys, FeedKeys(decoder, {}, kLongAfterMs));
  return keys;
}

void Print(const char* title, const std::vector<KeyPress>& keys) {
  std::fprintf(stderr, "%s:", title);
  for (const KeyPress& k : keys) std::fprintf(stderr, " {%u,%u,%u,%d}", k.ch, k.scan, k.mods, k.refused ? 1 : 0);
  std::fprintf(stderr, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool utf8 = (data[0] & 1) == 0;
  const bool table = (data[0] & 2) != 0;
  const bool answers = (data[0] & 4) != 0;

  KeyDecoder timed(table ? Table() : merivand::TerminfoKeys{}, utf8);
  KeyDecoder instant(table ? Table() : merivand::TerminfoKeys{}, utf8);
  timed.AwaitAnswers(answers);
  instant.AwaitAnswers(answers);
  std::vector<KeyPress> timedKeys;
  std::vector<KeyPress> instantKeys;
  std::string all;
  std::int64_t now = 0;
  bool waitRanOut = false;

  for (std::size_t at = 1; at < size;) {
    const std::uint8_t plan = data[at++];
    const std::size_t length = std::min<std::size_t>((plan & 0x0FU) + 1U, size - at);
    const std::string_view read(reinterpret_cast<const char*>(data + at), length);
    at += length;
    if (read.empty()) break;
    all.append(read);
    now += kGapsMs[(plan >> 4) & 7U];

    const std::int64_t due = timed.Deadline();
    if (due >= 0 && due <= now) waitRanOut = true;
    // A wake-up before the deadline settles nothing.
    if (due >= 0)
      Check(FeedKeys(timed, {}, due - 1).empty() && timed.Deadline() == due, "an early wake-up changed the keys");
    if ((plan & 0x80U) == 0 && due >= 0 && due <= now) {
      Append(timedKeys, FeedKeys(timed, {}, due));
      // Only a paste's own end, later, may still be waited for.
      Check(timed.Deadline() < 0 || timed.Deadline() > due, "something is still pending after its wait ran out");
    }
    Append(timedKeys, FeedKeys(timed, read, now));
    Check(timed.Deadline() < 0 || timed.Deadline() > now, "a deadline that has passed already");

    // The same reads with no time between them.
    Append(instantKeys, FeedKeys(instant, read, 0));
  }
  // The wait for the rest of a key, then the one for a paste's end.
  for (int wait = 0; wait < 2 && timed.Deadline() >= 0; ++wait) {
    Append(timedKeys, FeedKeys(timed, {}, std::max<std::int64_t>(timed.Deadline(), now)));
  }
  Check(timed.Deadline() < 0, "something is still pending after the final wait");
  Check(timedKeys.size() <= all.size(), "more keys than bytes");
  Append(instantKeys, FeedKeys(instant, {}, kLongAfterMs));

  // Where the reads were cut must not matter, and when they came only where a wait ran out.
  const std::vector<KeyPress> whole = DecodeAtOnce(utf8, table, answers, all);
  if (whole != instantKeys) {
    Print("in one read", whole);
    Print("in pieces", instantKeys);
    Check(false, "the keys depend on where the reads were cut");
  }
  if (!waitRanOut && timedKeys != instantKeys) {
    Print("with pauses", timedKeys);
    Print("without", instantKeys);
    Check(false, "pauses shorter than the wait changed the keys");
  }
  return 0;
}
