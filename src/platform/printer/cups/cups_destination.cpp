#include "platform/printer/cups/cups_destination.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace merivand {

namespace {

constexpr int kStoppedState = 5;  // IPP printer-state "stopped"

// LPDEST, else PRINTER (but "lp", which names no queue there), as lp reads them.
std::string UserDefaultName() {
  if (const char* lpdest = std::getenv("LPDEST"); lpdest != nullptr && *lpdest != 0) return lpdest;
  if (const char* printer = std::getenv("PRINTER");
      printer != nullptr && *printer != 0 && std::string_view(printer) != "lp")
    return printer;
  return {};
}

}  // namespace

DestinationName SplitDestinationName(std::string_view name) {
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return {std::string(name), {}};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

bool IsSavedOption(std::string_view name) {
  return !name.starts_with("printer-") && !name.starts_with("marker-") && name != "device-uri" &&
         name != "auth-info-required";
}

namespace {

DestinationLookup LookUp(CupsConnection& connection, std::string_view name, CupsDestination& found) {
  const CupsLibrary& cups = connection.cups();
  cups_dest_t* list = nullptr;
  const int count = connection.Watched([&] { return cups.cupsGetDests2(connection.http(), &list); });
  const std::unique_ptr<cups_dest_t, std::function<void(cups_dest_t*)>> owned(
      list, [&cups, count](cups_dest_t* dests) { cups.cupsFreeDests(count, dests); });
  if (connection.timedOut()) return DestinationLookup::NoAnswer;
  // The list marks an instance named by LPDEST as the default only when the
  // scheduler knows it; lp takes the name as it stands, and so do we.
  const std::string named = name.empty() ? UserDefaultName() : std::string(name);
  const DestinationName wanted = SplitDestinationName(named);
  const cups_dest_t* dest =
      named.empty() ? cups.cupsGetDest(nullptr, nullptr, count, list)
                    : cups.cupsGetDest(wanted.queue.c_str(),
                                       wanted.instance.empty() ? nullptr : wanted.instance.c_str(), count, list);
  if (dest == nullptr) {
    found.queue = named;
    return named.empty() ? DestinationLookup::NoDefault : DestinationLookup::Unknown;
  }
  found.queue = dest->name;
  found.instance = dest->instance != nullptr ? dest->instance : "";
  for (int i = 0; i < dest->num_options; ++i) {
    const std::string option = dest->options[i].name;
    const std::string value = dest->options[i].value != nullptr ? dest->options[i].value : "";
    if (option == "printer-is-accepting-jobs") found.accepting = value != "false" && value != "0";
    if (option == "printer-state") found.stopped = value == std::to_string(kStoppedState);
    if (IsSavedOption(option)) found.options.emplace_back(option, value);
  }
  return DestinationLookup::Found;
}

}  // namespace

DestinationLookup FindDestination(CupsConnection& connection, std::string_view name, CupsDestination& found) {
  // A scheduler busy with changes to its queues may leave one out of a
  // list now and then: one more look before the queue is called unknown.
  const DestinationLookup first = LookUp(connection, name, found);
  if (first != DestinationLookup::Unknown && first != DestinationLookup::NoDefault) return first;
  found = {};
  return LookUp(connection, name, found);
}

}  // namespace merivand
