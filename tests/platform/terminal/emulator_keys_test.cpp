// What real terminal emulators send for the function keys, measured on a
// virtual X display (emulator-keys.tsv beside this file): each decodes to the
// key pressed, under the TERM that emulator sets.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminfo_keys.h"
#include "support/decoded_keys.h"

// Last: term.h defines many short macros.
#include <term.h>

namespace merivand::testing {
namespace {

struct Row {
  std::string emulator;
  std::string term;
  std::string key;    // "F1", "shift+F5", ...
  std::string bytes;  // C escapes; "taken" or "nothing" when no byte came
};

std::vector<Row> ReadRows() {
  std::ifstream in(MERIVAND_EMULATOR_KEYS);
  std::vector<Row> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {  // the column names
      header = false;
      continue;
    }
    std::istringstream fields(line);
    Row row;
    std::getline(fields, row.emulator, '\t');
    std::getline(fields, row.term, '\t');
    std::getline(fields, row.key, '\t');
    std::getline(fields, row.bytes, '\t');
    rows.push_back(row);
  }
  return rows;
}

// "\x1bOP" as written in the table to the bytes.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() + 0) {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "ctrl+F9" to the key press.
KeyPress KeyOf(const std::string& name) {
  std::uint8_t mods = 0;
  std::string rest = name;
  for (const auto& [prefix, bit] : {std::pair{"shift+", ModShift}, std::pair{"ctrl+", ModCtrl}, {"alt+", ModAlt}}) {
    if (rest.rfind(prefix, 0) == 0) {
      mods |= bit;
      rest = rest.substr(std::string(prefix).size());
    }
  }
  return KeyPress::Function(std::stoi(rest.substr(1)), mods);
}

// The key strings of a terminfo entry, as the program reads them at start.
TerminfoKeys KeysOfEntry(const std::string& term, bool& found) {
  TERMINAL* const saved = set_curterm(nullptr);
  int status = 0;
  found = setupterm(term.c_str(), 1, &status) == 0;
  TerminfoKeys keys;
  if (found) {
    keys = TerminfoKeys::FromCurrentTerminal();
    del_curterm(cur_term);
  }
  set_curterm(saved);
  return keys;
}

TEST(EmulatorKeys, EveryKeyThatReachesTheProgramDecodesAsPressed) {
  const std::vector<Row> rows = ReadRows();
  ASSERT_GT(rows.size(), 100u) << "the table at " << MERIVAND_EMULATOR_KEYS;
  std::map<std::string, TerminfoKeys> entries;
  for (const Row& row : rows) {
    if (row.bytes == "taken" || row.bytes == "nothing") continue;  // the emulator's, not the program's
    if (!entries.contains(row.term)) {
      bool found = false;
      entries[row.term] = KeysOfEntry(row.term, found);
      // The Debian packages ncurses-term and kitty-terminfo hold these entries.
      EXPECT_TRUE(found) << "no terminfo entry for " << row.term;
    }
    const std::string bytes = Unescaped(row.bytes);
    const std::vector<KeyPress> expected{KeyOf(row.key)};
    for (const bool withEntry : {true, false}) {
      const TerminfoKeys keys = withEntry ? entries[row.term] : TerminfoKeys{};
      const std::string where =
          row.emulator + " (TERM=" + row.term + (withEntry ? "" : ", no entry") + ") " + row.key + " " + row.bytes;
      KeyDecoder whole(keys);
      EXPECT_EQ(FeedKeys(whole, bytes, 0), expected) << where;
      EXPECT_EQ(whole.Deadline(), -1) << where << ": bytes left waiting";
      KeyDecoder split(keys);
      std::vector<KeyPress> got;
      for (const char b : bytes) {
        const auto part = FeedKeys(split, std::string(1, b), 0);
        got.insert(got.end(), part.begin(), part.end());
      }
      EXPECT_EQ(got, expected) << where << " fed byte by byte";
    }
  }
}

}  // namespace
}  // namespace merivand::testing
