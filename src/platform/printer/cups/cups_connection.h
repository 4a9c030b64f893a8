// One connection to the print scheduler, every wait on it bounded by a
// printer deadline.
#pragma once

#include <cups/cups.h>

#include <chrono>

#include "platform/printer/cups/cups_library.h"
#include "platform/printer/printer_deadline.h"

namespace merivand {

class CupsConnection {
 public:
  CupsConnection(const CupsLibrary& cups, std::chrono::milliseconds timeout, StopCheck stop);
  ~CupsConnection() { Close(); }
  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;

  // The scheduler is found as every spooler client finds it: CUPS_SERVER,
  // client.conf, the local socket.
  bool Open();
  void Close();
  // The next wait gets the whole time-out again.
  void Renew() { deadline_.Renew(); }
  // Waits from now on end at `deadline` instead.
  void BoundBy(PrinterDeadline& deadline) { bound_ = &deadline; }

  http_t* http() const { return http_; }
  const CupsLibrary& cups() const { return cups_; }
  bool timedOut() const { return timedOut_; }
  // A refused request: no answer in time is not ready, else the spooler's word.
  int Failure(int otherwise) const;

 private:
  // 1: wait on; 0: the wait has timed out.
  static int OnSlice(http_t* http, void* self);

  const CupsLibrary& cups_;
  PrinterDeadline deadline_;
  PrinterDeadline* bound_ = nullptr;
  http_t* http_ = nullptr;
  bool timedOut_ = false;
};

}  // namespace merivand
