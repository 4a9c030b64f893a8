/*
 * Opens the CUPS client library at run time and fills a table of its functions, which callers
 * reach through CupsLibrary::Get. The table is handed out complete or not at all, so no caller has
 * to test single entries for null.
 */
#include "platform/printer/cups/cups_library.h"

#include <dlfcn.h>

#include "platform/posix/loaded_library.h"

namespace merivand {

namespace {

const CupsLibrary* Load() {
  void* handle = dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  // Static, because the pointer returned must stay valid after Load ends; it starts with null
  // entries.
  static CupsLibrary library{};
  CupsLibrary& l = library;
  // The chain stops at the first name that cannot be bound. A call added to the struct needs its
  // own link here, or its pointer stays null while Load still succeeds.
  const bool complete =
      BindCall(handle, "cupsServer", l.cupsServer) && BindCall(handle, "ippPort", l.ippPort) &&
      BindCall(handle, "cupsEncryption", l.cupsEncryption) && BindCall(handle, "httpConnect2", l.httpConnect2) &&
      BindCall(handle, "httpSetTimeout", l.httpSetTimeout) && BindCall(handle, "httpClose", l.httpClose) &&

      BindCall(handle, "cupsGetNamedDest", l.cupsGetNamedDest) &&
      BindCall(handle, "cupsCancelJob2", l.cupsCancelJob2) && BindCall(handle, "httpGetFd", l.httpGetFd) &&
      BindCall(handle, "httpGetStatus", l.httpGetStatus) && BindCall(handle, "ippNewRequest", l.ippNewRequest) &&
      BindCall(handle, "ippAddString", l.ippAddString) && BindCall(handle, "ippAddStrings", l.ippAddStrings) &&
      BindCall(handle, "cupsDoRequest", l.cupsDoRequest) && BindCall(handle, "ippFindAttribute", l.ippFindAttribute) &&
      BindCall(handle, "ippGetInteger", l.ippGetInteger) && BindCall(handle, "ippGetBoolean", l.ippGetBoolean) &&
      BindCall(handle, "ippGetString", l.ippGetString) && BindCall(handle, "ippGetCount", l.ippGetCount) &&
      BindCall(handle, "ippDelete", l.ippDelete) && BindCall(handle, "cupsCreateJob", l.cupsCreateJob) &&
      BindCall(handle, "cupsStartDocument", l.cupsStartDocument) &&
      BindCall(handle, "cupsWriteRequestData", l.cupsWriteRequestData) &&
      BindCall(handle, "cupsFinishDocument", l.cupsFinishDocument) &&
      BindCall(handle, "cupsLastError", l.cupsLastError) && BindCall(handle, "cupsFreeDests", l.cupsFreeDests) &&
      BindCall(handle, "cupsSetPasswordCB2", l.cupsSetPasswordCB2) && BindCall(handle, "cupsUser", l.cupsUser) &&
      BindCall(handle, "httpGetHostname", l.httpGetHostname) &&
      BindCall(handle, "cupsLastErrorString", l.cupsLastErrorString);
  if (!complete) {
    // Entries bound so far would dangle after this, but the table is not handed out.
    dlclose(handle);
    return nullptr;
  }
  return &library;
}

}  // namespace

const CupsLibrary* CupsLibrary::Get() {
  // Load runs once, even when several threads ask first together. A failure is kept as well: later
  // calls return nullptr without trying again.
  static const CupsLibrary* const loaded = Load();
  return loaded;
}

}  // namespace merivand
