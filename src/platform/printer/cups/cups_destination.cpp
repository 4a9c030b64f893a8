#include "platform/printer/cups/cups_destination.h"

#include <functional>
#include <memory>

namespace merivand {

namespace {

constexpr int kStoppedState = 5;  // IPP printer-state "stopped"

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

DestinationLookup FindDestination(CupsConnection& connection, std::string_view name, CupsDestination& found) {
  const CupsLibrary& cups = connection.cups();
  cups_dest_t* list = nullptr;
  const int count = cups.cupsGetDests2(connection.http(), &list);
  const std::unique_ptr<cups_dest_t, std::function<void(cups_dest_t*)>> owned(
      list, [&cups, count](cups_dest_t* dests) { cups.cupsFreeDests(count, dests); });
  if (connection.timedOut()) return DestinationLookup::NoAnswer;
  const DestinationName wanted = SplitDestinationName(name);
  const cups_dest_t* dest =
      name.empty() ? cups.cupsGetDest(nullptr, nullptr, count, list)
                   : cups.cupsGetDest(wanted.queue.c_str(), wanted.instance.empty() ? nullptr : wanted.instance.c_str(),
                                      count, list);
  if (dest == nullptr) return name.empty() ? DestinationLookup::NoDefault : DestinationLookup::Unknown;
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

}  // namespace merivand
