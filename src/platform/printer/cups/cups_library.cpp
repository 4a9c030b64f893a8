#include "platform/printer/cups/cups_library.h"

#include <dlfcn.h>

namespace merivand {

namespace {

// Every entry or none: a library that lacks one of them is not used.
template <typename Function>
bool Bind(void* handle, const char* name, Function& function) {
  void* address = dlsym(handle, name);
  if (address == nullptr) return false;
  function = reinterpret_cast<Function>(address);
  return true;
}

const CupsLibrary* Load() {
  void* handle = dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static CupsLibrary library{};
  CupsLibrary& l = library;
  const bool complete =
      Bind(handle, "cupsServer", l.cupsServer) && Bind(handle, "ippPort", l.ippPort) &&
      Bind(handle, "cupsEncryption", l.cupsEncryption) && Bind(handle, "httpConnect2", l.httpConnect2) &&
      Bind(handle, "httpSetTimeout", l.httpSetTimeout) && Bind(handle, "httpClose", l.httpClose) &&
      Bind(handle, "cupsGetDefault2", l.cupsGetDefault2) && Bind(handle, "ippNewRequest", l.ippNewRequest) &&
      Bind(handle, "ippAddString", l.ippAddString) && Bind(handle, "ippAddStrings", l.ippAddStrings) &&
      Bind(handle, "cupsDoRequest", l.cupsDoRequest) && Bind(handle, "ippFindAttribute", l.ippFindAttribute) &&
      Bind(handle, "ippGetInteger", l.ippGetInteger) && Bind(handle, "ippGetBoolean", l.ippGetBoolean) &&
      Bind(handle, "ippGetString", l.ippGetString) && Bind(handle, "ippDelete", l.ippDelete) &&
      Bind(handle, "cupsCreateJob", l.cupsCreateJob) && Bind(handle, "cupsStartDocument", l.cupsStartDocument) &&
      Bind(handle, "cupsWriteRequestData", l.cupsWriteRequestData) &&
      Bind(handle, "cupsFinishDocument", l.cupsFinishDocument) && Bind(handle, "cupsLastError", l.cupsLastError) &&
      Bind(handle, "cupsGetDests2", l.cupsGetDests2) && Bind(handle, "cupsGetDest", l.cupsGetDest) &&
      Bind(handle, "cupsFreeDests", l.cupsFreeDests) && Bind(handle, "cupsSetPasswordCB2", l.cupsSetPasswordCB2) &&
      Bind(handle, "cupsUser", l.cupsUser) && Bind(handle, "httpGetHostname", l.httpGetHostname) &&
      Bind(handle, "cupsLastErrorString", l.cupsLastErrorString);
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  return &library;
}

}  // namespace

const CupsLibrary* CupsLibrary::Get() {
  static const CupsLibrary* const loaded = Load();
  return loaded;
}

}  // namespace merivand
