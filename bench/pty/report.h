// The table of every figure beside its target, and the same as JSON.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "pty/measures.h"

namespace merivand::bench {

struct Figures {
  std::string date;
  int cores = 0;
  std::string system;
  std::string peerName;
  IdlePair idle;
  Stats roundTrip;
  std::string roundTripError;
  KeyFigures keys;
  std::string echoPeerName;
  EchoFigures echo;
  StartFigures start;
  SpoolerFigures spooler;  // measured only with a private scheduler
  LongLineFigures longLine;
  PrintFigures prints;
  // From the headless benchmarks: "<benchmark>.ns" and "<benchmark>.<counter>".
  std::map<std::string, double> headless;
};

// Prints the table; the number of targets missed.
int PrintReport(const Figures& figures, std::ostream& out);
bool WriteJson(const Figures& figures, const std::string& path);

}  // namespace merivand::bench
