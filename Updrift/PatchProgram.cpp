// The patch program's start-up and its worker thread.
#include "Updrift/PatchProgram.h"

#include "Platform/Sync.h"
#include "Updrift/ConsoleWindow.h"
#include "Updrift/Messages.h"
#include "El/Patch/ModulePayload.h"
#include "Updrift/RunPatch.h"
#include "El/Patch/Signature.h"

namespace {

constexpr size_t kBoxText = 1024;

struct Worker {
  RunPatchInput input;
  int exitCode = RunPatchFailed;
};

void RunWorker(void* arg) {
  Worker* worker = static_cast<Worker*>(arg);
  worker->exitCode = RunPatch(worker->input);
}

}  // namespace

bool OpenPayloadModule(const std::string& commandLine, ModulePayload* payload) {
  return (!commandLine.empty() && payload->Open(commandLine.c_str())) || payload->OpenSelf();
}

int RunPatchProgram(const PatchProgramInput& input) {
  if (!input.hasInstallRights) {
    ShowMessageBox(*input.dialogs, FormatMessageText(kBoxText, kBoxText, 28).c_str(), Ui::MessageIcon::Error);
    return PatchProgramNoRights;
  }
  ConsoleWindowProgress window(*input.view, *input.dialogs);
  if (!window.Create(false)) return PatchProgramNoWindow;
  window.EnableOk(false);
  window.AppendLog(27);

  ModulePayload payload;
  OpenPayloadModule(input.commandLine, &payload);
  Worker worker;
  worker.input.commandLine = input.commandLine;
  worker.input.payload = &payload;
  worker.input.publicKey = PatchPublicKey();
  worker.input.modernKey = PatchModernPublicKey();
  worker.input.modernKeySize = PatchModernPublicKeySize();
  worker.input.window = &window;
  worker.input.machine = input.machine;
  {
    Platform::Thread thread;
    if (!thread.Start(RunWorker, &worker, kPatchWorkerStack)) return PatchProgramNoThread;
    // A request to quit ends the program at once, as a success.
    if (!input.view->WaitPumping(thread)) return 0;
  }
  window.SetProgressRange(100);
  window.AddProgress(100);
  if (worker.exitCode == RunPatchOk || window.IsFinished()) {
    window.Show();
    window.WaitForOk(true);
  }
  return worker.exitCode;
}
