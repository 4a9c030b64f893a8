// The print spooler's client library, loaded on first use: it pulls in TLS,
// Kerberos and service discovery, which the program must not pay for before
// it prints. Only the calls the printer needs, typed from the library's own
// headers.
#pragma once

#include <cups/cups.h>

namespace merivand {

struct CupsLibrary {
  const char* (*cupsServer)();
  int (*ippPort)();
  http_encryption_t (*cupsEncryption)();
  http_t* (*httpConnect2)(const char* host, int port, http_addrlist_t* addresses, int family,
                          http_encryption_t encryption, int blocking, int msec, int* cancel);
  void (*httpSetTimeout)(http_t* http, double timeout, http_timeout_cb_t callback, void* data);
  void (*httpClose)(http_t* http);
  cups_dest_t* (*cupsGetNamedDest)(http_t* http, const char* name, const char* instance);
  const char* (*cupsGetOption)(const char* name, int count, cups_option_t* options);
  void (*cupsFreeDests)(int count, cups_dest_t* dests);
  int (*cupsCreateJob)(http_t* http, const char* name, const char* title, int count, cups_option_t* options);
  http_status_t (*cupsStartDocument)(http_t* http, const char* name, int job, const char* document, const char* format,
                                     int last);
  http_status_t (*cupsWriteRequestData)(http_t* http, const char* buffer, size_t length);
  ipp_status_t (*cupsFinishDocument)(http_t* http, const char* name);
  ipp_status_t (*cupsLastError)();

  // The library, loaded at the first call; nullptr when it is not installed.
  // Never unloaded: jobs still ending may use it up to the end of the program.
  static const CupsLibrary* Get();
};

}  // namespace merivand
