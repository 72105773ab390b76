// One patch run, in order: signature, description, game folder, version
// gates, the user's consent, the payload phases and the system updates.
// Runs on the worker thread; the window is driven only through its
// operations.
#pragma once

#include <cstdint>
#include <string>

#include "Updrift/ConsoleWindow.h"
#include "Updrift/Payload.h"
#include "Updrift/PatchMachine.h"

// Exit codes of a run.
enum RunPatchResult { RunPatchOk = 0, RunPatchFailed = 1, RunPatchDeclined = 10 };

struct RunPatchInput {
  std::string commandLine;
  const IPayload* payload = nullptr;
  const uint8_t* publicKey = nullptr;  // the 148-byte key blob
  // The modern key blob; with one, the modern signature is required.
  const uint8_t* modernKey = nullptr;
  size_t modernKeySize = 0;
  ConsoleWindowProgress* window = nullptr;
  IPatchMachine* machine = nullptr;
};

int RunPatch(const RunPatchInput& input);
