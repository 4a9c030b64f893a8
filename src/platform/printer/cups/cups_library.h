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
  // One destination by name (or the user's default, found as lp finds it:
  // LPDEST, PRINTER, the lpoptions files, the scheduler's default), with what
  // the lpoptions files say of it. A name the scheduler lacks is looked for
  // on the network too, over connections of the library's own: the
  // destination checks the name first over the connection.
  cups_dest_t* (*cupsGetNamedDest)(http_t* http, const char* name, const char* instance);
  ipp_status_t (*cupsCancelJob2)(http_t* http, const char* name, int job, int purge);
  int (*httpGetFd)(http_t* http);
  http_status_t (*httpGetStatus)(http_t* http);
  void (*cupsFreeDests)(int count, cups_dest_t* dests);
  // Per thread: every thread that talks to the scheduler sets its own, so
  // that the library never prompts on the terminal.
  void (*cupsSetPasswordCB2)(cups_password_cb2_t callback, void* data);
  const char* (*cupsUser)();
  const char* (*httpGetHostname)(http_t* http, char* buffer, int size);
  const char* (*cupsLastErrorString)();
  ipp_t* (*ippNewRequest)(ipp_op_t operation);
  ipp_attribute_t* (*ippAddString)(ipp_t* ipp, ipp_tag_t group, ipp_tag_t tag, const char* name, const char* language,
                                   const char* value);
  ipp_attribute_t* (*ippAddStrings)(ipp_t* ipp, ipp_tag_t group, ipp_tag_t tag, const char* name, int count,
                                    const char* language, const char* const* values);
  ipp_t* (*cupsDoRequest)(http_t* http, ipp_t* request, const char* resource);
  ipp_attribute_t* (*ippFindAttribute)(ipp_t* ipp, const char* name, ipp_tag_t tag);
  int (*ippGetInteger)(ipp_attribute_t* attribute, int element);
  int (*ippGetBoolean)(ipp_attribute_t* attribute, int element);
  const char* (*ippGetString)(ipp_attribute_t* attribute, int element, const char** language);
  int (*ippGetCount)(ipp_attribute_t* attribute);
  void (*ippDelete)(ipp_t* ipp);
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
