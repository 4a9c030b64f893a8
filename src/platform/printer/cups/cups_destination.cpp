/*
 * Turns a destination as the user gave it, or none at all, into a queue, an instance, two state
 * flags and the options to send with a job. FindDestination drives the rest: it splits the name,
 * asks the scheduler directly whether the queue exists, and only then lets the library look it up.
 * The environment and the lpoptions files are read here just to explain a default that could not
 * be found. Both requests run through the connection's Watched, and its timedOut is tested after
 * each, so a silent scheduler is not mistaken for a missing queue.
 */
#include "platform/printer/cups/cups_destination.h"

#include <cstdlib>
#include <fstream>
#include <memory>

namespace merivand {

namespace {

constexpr int kStoppedState = 5;  // IPP printer-state "stopped"

// The destination of an lpoptions file's first Default line ("Default
// NAME[/INSTANCE] options..."), as the library reads it: the keyword in any
// case.
std::optional<std::string> DefaultLine(const std::string& path) {
  // A file that cannot be opened fails the first getline, so it counts as one without a Default
  // line.
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t end = line.find_first_of(" \t");
    // A line without a blank has no name after its keyword; one that begins with a blank yields an
    // empty keyword and is passed over below.
    if (end == std::string::npos) continue;
    std::string keyword = line.substr(0, end);
    for (char& c : keyword) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::size_t start = line.find_first_not_of(" \t", end);
    if (keyword != "default" || start == std::string::npos) continue;
    // "Default lab/draft sides=one-sided" gives start 8 and stop 17, hence "lab/draft". The
    // carriage return is a stop too, so that a file with CRLF line ends does not leave one on the
    // name.
    const std::size_t stop = line.find_first_of(" \t\r", start);
    return line.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
  }
  return std::nullopt;
}

}  // namespace

DestinationName SplitDestinationName(std::string_view name) {
  // Only the first slash divides: "lab/a/b" is queue "lab" with instance "a/b", and "lab/" has an
  // empty instance, just as "lab" has.
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return {std::string(name), {}};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

std::optional<NamedDefault> UserNamedDefault() {
  // A variable set to nothing counts as unset here and below, and the search goes on. "lp" is
  // passed over in PRINTER alone; LPDEST=lp is taken as a queue.
  if (const char* lpdest = std::getenv("LPDEST"); lpdest != nullptr && *lpdest != 0)
    return NamedDefault{lpdest, "LPDEST"};
  if (const char* printer = std::getenv("PRINTER");
      printer != nullptr && *printer != 0 && std::string_view(printer) != "lp")
    return NamedDefault{printer, "PRINTER"};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
    if (auto name = DefaultLine(std::string(home) + "/.cups/lpoptions"))
      return NamedDefault{*name, "~/.cups/lpoptions"};
  }
  const char* root = std::getenv("CUPS_SERVERROOT");
  const std::string system = std::string(root != nullptr && *root != 0 ? root : "/etc/cups") + "/lpoptions";
  if (auto name = DefaultLine(system)) return NamedDefault{*name, system};
  return std::nullopt;
}

std::string QueueUri(std::string_view queue) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "ipp://localhost/printers/";
  for (const char c : queue) {
    // Unsigned, because a UTF-8 byte such as 0xC3 may be negative as a char, and the shift below
    // would then index outside kHex. As unsigned it gives "%C3", and a space gives "%20".
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

bool IsSavedOption(std::string_view name) {
  return !name.starts_with("printer-") && !name.starts_with("marker-") && name != "device-uri" &&
         name != "auth-info-required";
}

namespace {

// Whether the scheduler has the queue, asked over the connection alone: the
// library's own look-up of a queue it does not find goes on over
// connections of its own, unbounded, to a scheduler that may not answer.
bool SchedulerLacks(CupsConnection& connection, const std::string& queue) {
  const CupsLibrary& cups = connection.cups();
  const std::string uri = QueueUri(queue);
  // The answer's content is not needed: the verdict is read from the connection's status
  // afterwards, so the response is only freed. cupsDoRequest frees the request itself.
  connection.Watched([&] {
    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    if (ipp_t* response = cups.cupsDoRequest(connection.http(), request, "/")) cups.ippDelete(response);
    return 0;
  });
  // Only a plain "not found" counts as lacking. After any other error the library's look-up still
  // gets its try, and a time-out returns false, which the caller must tell apart by asking
  // timedOut.
  return !connection.timedOut() && connection.lastStatus() == IPP_STATUS_ERROR_NOT_FOUND;
}

}  // namespace

DestinationLookup FindDestination(CupsConnection& connection, std::string_view name, CupsDestination& found) {
  const CupsLibrary& cups = connection.cups();
  const DestinationName wanted = SplitDestinationName(name);
  if (!name.empty() && SchedulerLacks(connection, wanted.queue)) {
    found.queue = std::string(name);
    return DestinationLookup::Unknown;
  }
  if (connection.timedOut()) return DestinationLookup::NoAnswer;
  // The destination by name, with what the lpoptions files say of it; named
  // by the user's defaults, the library finds the same one itself.
  cups_dest_t* dest = connection.Watched([&] {
    return name.empty() ? cups.cupsGetNamedDest(connection.http(), nullptr, nullptr)
                        : cups.cupsGetNamedDest(connection.http(), wanted.queue.c_str(),
                                                wanted.instance.empty() ? nullptr : wanted.instance.c_str());
  });
  // Frees the destination on every return below; the strings put in `found` are copies, so they
  // outlive it. A null result never reaches the deleter.
  const std::unique_ptr<cups_dest_t, std::function<void(cups_dest_t*)>> owned(
      dest, [&cups](cups_dest_t* d) { cups.cupsFreeDests(1, d); });
  if (connection.timedOut()) return DestinationLookup::NoAnswer;
  if (dest == nullptr) {
    if (!name.empty()) {
      found.queue = std::string(name);
      return DestinationLookup::Unknown;
    }
    // Reached only when no name was given: a default the user named but that was not found is
    // reported as Unknown with its source, while no named default at all means the scheduler has
    // none either.
    const std::optional<NamedDefault> named = UserNamedDefault();
    if (!named) return DestinationLookup::NoDefault;
    found.queue = named->name;
    found.namedBy = named->namedBy;
    return DestinationLookup::Unknown;
  }
  found.queue = dest->name;
  found.instance = dest->instance != nullptr ? dest->instance : "";
  // State and saved options arrive in one list. With printer-state=5,
  // printer-is-accepting-jobs=true and sides=one-sided, `stopped` becomes true, `accepting` stays
  // true and only the sides pair is kept. A state that is not listed leaves the flag as the caller
  // passed it.
  for (int i = 0; i < dest->num_options; ++i) {
    const std::string option = dest->options[i].name;
    const std::string value = dest->options[i].value != nullptr ? dest->options[i].value : "";
    if (option == "printer-is-accepting-jobs") found.accepting = value != "false" && value != "0";
    if (option == "printer-state") found.stopped = value == std::to_string(kStoppedState);
    if (IsSavedOption(option)) found.options.emplace_back(option, value);
  }
  return DestinationLookup::Found;
}

}  // namespace merivand
