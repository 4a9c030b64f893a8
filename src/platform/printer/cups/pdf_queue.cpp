/*
 * Decides from a single request whether a queue can be sent PDF. No answer, a raw queue's model or
 * a format list without PDF all give false, so a caller gets true only on the scheduler's explicit
 * word.
 */
#include "platform/printer/cups/pdf_queue.h"

#include <memory>
#include <string>
#include <string_view>

namespace merivand {

namespace {

constexpr std::string_view kPdf = "application/pdf";
// What the scheduler calls a queue with no driver.
constexpr std::string_view kRawModel = "Local Raw Printer";

}  // namespace

bool QueueTakesPdf(CupsConnection& connection, const CupsDestination& dest) {
  const CupsLibrary& cups = connection.cups();
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  const std::string uri = QueueUri(dest.queue);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  const char* const wanted[] = {"document-format-supported", "printer-make-and-model"};
  // The count 2 must match the length of wanted.
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  // The library takes the request and frees it.
  const std::unique_ptr<ipp_t, void (*)(ipp_t*)> answer(
      connection.Watched([&] { return cups.cupsDoRequest(connection.http(), request, "/"); }), cups.ippDelete);
  if (!answer) return false;
  // The model is judged before the formats, since a raw queue's list would pass the test below. A
  // missing model rules nothing out.
  ipp_attribute_t* model = cups.ippFindAttribute(answer.get(), "printer-make-and-model", IPP_TAG_TEXT);
  if (model != nullptr) {
    const char* name = cups.ippGetString(model, 0, nullptr);
    if (name != nullptr && name == kRawModel) return false;
  }
  ipp_attribute_t* formats = cups.ippFindAttribute(answer.get(), "document-format-supported", IPP_TAG_MIMETYPE);
  if (formats == nullptr) return false;
  for (int i = 0, count = cups.ippGetCount(formats); i < count; ++i) {
    const char* format = cups.ippGetString(formats, i, nullptr);
    // The whole name must match: "application/vnd.cups-pdf" does not count. The strings belong to
    // answer, which has to outlive the loop.
    if (format != nullptr && format == kPdf) return true;
  }
  return false;
}

}  // namespace merivand
