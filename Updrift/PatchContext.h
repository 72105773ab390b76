// What every payload phase of a run is given, and what it hands back.
#pragma once

#include <string>
#include <vector>

#include "Updrift/ConsoleWindow.h"
#include "Updrift/Payload.h"

struct PatchContext {
  int currentMajor = 0;
  int currentMinor = 0;
  int patchMajor = 0;
  int patchMinor = 0;
  std::string prefix;       // resource-name prefix of the phase
  std::string destination;  // folder the phase writes into, ending in a separator
  std::string failedFile;   // set with `error`
  ConsoleWindowProgress* window = nullptr;
  const IPayload* payload = nullptr;
  bool found = false;  // the phase met an entry of its prefix
  bool error = false;
  std::vector<std::string> entries;  // payload names of the phase
  std::string selectedDistribution;
  std::string targetSubdirectory;
};
