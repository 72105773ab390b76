// The installation state: messages, the run log, the package sources seen
// from the installation, and the discs.
#include "Setup/SetupObject.h"

#include <cstdio>

#include "El/QStream/QFBank.h"
#include "El/Stringtable/Stringtable.h"
#include "Platform/File.h"
#include "Platform/Library.h"
#include "Platform/Machine.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"

// Any result not listed here, ResultOk among them, exits with 0.
int ExitCodeOfResult(int result) {
  switch (result) {
    case ResultInternalError: return 1;
    case ResultCancelled: return 2;
    case ResultError: return 3;
    case ResultRestart: return 4;
    default: return 0;
  }
}

CSetupObject::CSetupObject(ISetupFrontEnd& frontEnd, ISetupIntegration& integration)
    : _frontEnd(frontEnd), _integration(integration) {
  // The registry record is joined to the run's journal here, before any step can write a registry
  // value.
  registry.SetJournal(&journal);
}

// StopCopy runs first, so the copy worker is not left using members that are being destroyed.
CSetupObject::~CSetupObject() { StopCopy(); }

SetupAnswer CSetupObject::ShowSetupMessage(const std::string& text, const SetupMessageStyle& style) {
  const std::string shown = InsertProductName(text, productName);
  Log("message: " + shown);
  // A silent run shows no dialog: the text goes to the front end's log and the style's unattended
  // answer is returned at once.
  if (silent) {
    _frontEnd.LogMessage(applicationTitle, shown);
    return style.answerUnattended;
  }
  return _frontEnd.ShowMessage(applicationTitle, shown, style);
}

// The run log is opened and closed again for each line, under the log lock, because the copy
// worker logs too. A log that cannot be opened loses the line without a report.
void CSetupObject::Log(const std::string& line) {
  if (runLogPath.empty()) return;
  Platform::MutexLock lock(_logLock);
  const Platform::FileFunctions& f = Platform::Files();
  Platform::FileHandle h = f.OpenWrite(runLogPath.c_str(), true);
  if (!Platform::IsValid(h)) return;
  const std::string text = line + "\n";
  f.Write(h, text.data(), text.size());
  f.Close(h);
}

std::string CSetupObject::DestinationPath() const { return destinationDirectory; }

std::string CSetupObject::InstallerDataFolder() const { return ::InstallerDataFolder(productName); }

void CSetupObject::ExtractInstallerData() {
  if (_installerDataExtracted) return;
  // The flag is set before extracting, so a failed extraction is logged once and not tried again
  // in this run.
  _installerDataExtracted = true;
  std::string error;
  if (!sources.ExtractBankResource("SETUP_3RD_PARTY_AND_DATA", InstallerDataFolder(), &error))
    Log("installer data: " + error);
}

void CSetupObject::ExtractDirectXInstaller() {
  std::string error;
  if (!sources.ExtractBankResource("DIRECTX_INSTALLER", InstallerDataFolder(), &error))
    Log("DirectX installer: " + error);
}

// Any failure yields version and revision 0: a missing library, a failed call, or a call that
// answers 0. FormatDirectXVersion then shows the not-found text.
void CSetupObject::ProbeDirectX() {
  // The box starts ticked whatever is installed: the DirectX installer
  // itself knows best what is missing.
  installDirectX = true;
  directXVersion = directXRevision = 0;
  Platform::Library library;
  int32_t answered = 0;
  if (!library.Load(sourceDirectory + kDirectXLibrary) ||
      !library.CallWithTwoNumbers("DirectXSetupGetVersion", &directXVersion, &directXRevision, &answered) ||
      answered == 0)
    directXVersion = directXRevision = 0;
  Log("DirectX version " + std::to_string(directXVersion) + " revision " + std::to_string(directXRevision));
}

std::string CSetupObject::FormatDirectXVersion() const {
  if (directXVersion == 0 && directXRevision == 0) return LocalizeSetupText("SETUP_STR_DIRECTX_NOT_FOUND");
  if (directXVersion <= 0x3FFFF) return "3";
  const unsigned high = directXVersion >> 16, low = directXVersion & 0xFFFF;
  char text[64];
  if (high == 4) snprintf(text, sizeof text, "%u.%u", low, directXRevision >> 16);
  else snprintf(text, sizeof text, "%u.%u.%u.%u", high, low, directXRevision >> 16, directXRevision & 0xFFFF);
  return text;
}

// The lookup order is a resource in the package sources, then the extracted installer-data folder,
// then the name as given. A name found nowhere gives an empty string, the same as an empty file.
std::string CSetupObject::ReadPackageText(const std::string& name) {
  Platform::ByteRange bytes;
  if (sources.FindSetupResource(name, &bytes)) return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
  ExtractInstallerData();
  for (const std::string& path : {WithSeparator(InstallerDataFolder()) + name, name}) {
    if (!Platform::FileExists(path.c_str())) continue;
    std::string text;
    Platform::ReadWholeFile(path.c_str(), &text);
    return text;
  }
  return std::string();
}

// Volumes are tried in ListVolumes order and the first one that matches wins. The label must match
// only when testVolumeLabel is set, but the disc's test file must always be present.
bool CSetupObject::FindDisc(int disc, std::string* root) const {
  const CCdRom& cd = discs[size_t(disc)];
  for (const Platform::VolumeInfo& volume : Platform::ListVolumes()) {
    if (testVolumeLabel && !EqualIgnoringCase(volume.label, cd.label)) continue;
    if (!Platform::FileExists((WithSeparator(volume.root) + cd.testFile).c_str())) continue;
    *root = volume.root;
    return true;
  }
  return false;
}

std::string InsertDiscText(const std::string& label) {
  // When the string table has no "SETUP_STR_INSERT_DISC", the English text is used.
  const std::string text = LocalizeStringIfFound("SETUP_STR_INSERT_DISC").Length() > 0
                               ? LocalizeSetupText("SETUP_STR_INSERT_DISC")
                               : std::string("Please insert the disc");
  return text + " \"" + label + "\".";
}

bool CSetupObject::ChangeDisc(int disc) {
  std::string root;
  // A silent run fails as soon as the disc is missing. Otherwise the front end polls the lambda,
  // which runs FindDisc again and fills `root`. False means the wait was given up.
  if (!FindDisc(disc, &root)) {
    Log("waiting for the disc " + discs[size_t(disc)].label);
    if (silent || !_frontEnd.WaitForDisc(applicationTitle, InsertDiscText(discs[size_t(disc)].label),
                                         [&] { return FindDisc(disc, &root); }))
      return false;
  }
  // The current disc changes only once its root has been found.
  currentDisc = disc;
  currentDiscRoot = root;
  _banks.clear();  // the volumes read so far may be on the disc taken out
  return true;
}
