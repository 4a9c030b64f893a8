/*
 * Splits at the first slash: "lab/draft" gives queue "lab" and instance "draft"; without a slash
 * the instance is empty.
 */
#include "platform/printer/cups/destination_name.h"

namespace merivand {

DestinationName SplitDestinationName(std::string_view name) {
  const auto slash = name.find('/');
  if (slash == std::string_view::npos) return {std::string(name), {}};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

}  // namespace merivand
