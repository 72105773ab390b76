// The patch program's start-up and its worker thread.
#include "Updrift/PatchProgram.h"

#include <cstring>

#include "Platform/Crypto.h"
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

// The key the description must be signed with: the one `patch build`
// wrote into this program's own file, else the one it was built with. A
// payload named on the command line never brings its own key.
const uint8_t* OwnPublicKey() {
  static uint8_t key[Platform::kRsa1024PublicKeyBlobSize];
  ModulePayload self;
  PayloadBytes bytes;
  if (self.OpenSelf() && FindPayloadResource(self, kPatchKeyResource, &bytes) && bytes.size == sizeof key) {
    memcpy(key, bytes.data, sizeof key);
    return key;
  }
  return PatchPublicKey();
}

// The same for the modern key; a program that has one (of its own file or
// built in) requires the modern signature.
struct OwnKey {
  const uint8_t* data;
  size_t size;
};
OwnKey OwnModernKey() {
  static uint8_t key[Platform::kRsa3072PublicKeyBlobSize];
  ModulePayload self;
  PayloadBytes bytes;
  if (self.OpenSelf() && FindPayloadResource(self, kPatchModernKeyResource, &bytes) && bytes.size == sizeof key) {
    memcpy(key, bytes.data, sizeof key);
    return {key, sizeof key};
  }
  return {PatchModernPublicKey(), PatchModernPublicKeySize()};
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
  worker.input.publicKey = OwnPublicKey();
  const OwnKey modern = OwnModernKey();
  worker.input.modernKey = modern.data;
  worker.input.modernKeySize = modern.size;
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
