// The patch program's start-up: the rights check, the window, the worker
// thread that runs the patch, and the window left open for the user at the
// end. The entry point hands in the front end and the machine of its system.
#pragma once

#include <string>

#include "Ui/Dialogs.h"
#include "Ui/ProgressWindow.h"
#include "Updrift/PatchMachine.h"
#include "Updrift/Payload.h"

// Exit codes of the start-up itself.
enum PatchProgramResult { PatchProgramNoWindow = 1, PatchProgramNoThread = 3, PatchProgramNoRights = 4 };

// The worker's stack: the run keeps large buffers on it.
constexpr size_t kPatchWorkerStack = 32u << 20;

struct PatchProgramInput {
  std::string commandLine;  // the whole command line after the program's name
  Ui::IProgressWindow* view = nullptr;
  Ui::IDialogs* dialogs = nullptr;
  IPatchMachine* machine = nullptr;
  bool hasInstallRights = true;
};

// The payload: the file the command line names, else the program itself.
// False when neither can be read.
class ModulePayload;
bool OpenPayloadModule(const std::string& commandLine, ModulePayload* payload);

// The process exit code.
int RunPatchProgram(const PatchProgramInput& input);
