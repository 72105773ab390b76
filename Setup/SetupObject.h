// The whole state of one installation and the work done on it: the setup
// script, the package sources, the copy engine with its uninstall logs and
// rollback, and the step machine that drives them. The front end and the
// system integration are handed in, so the same steps run behind a wizard,
// on a terminal, unattended, or in a test.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "El/Install/InstallJournal.h"
#include "El/Install/UninstallLog.h"
#include "Es/Crc32.h"
#include "Es/PageBuffer.h"
#include "Platform/File.h"
#include "Platform/Sync.h"
#include "Setup/PackageSources.h"
#include "Setup/RegistryJournal.h"
#include "Setup/SetupFrontEnd.h"
#include "Setup/SetupIntegration.h"
#include "Setup/FileCheck.h"
#include "Setup/SetupTypes.h"

class CPelSetupApp;
class QFBank;

// Blocks in which files are copied.
constexpr size_t kCopyBlock = 0x40000;
// Reads of a loose file whose CRC does not match.
constexpr int kLooseCopyAttempts = 10;
constexpr int kMaxFinishingActions = 10;
constexpr int kStepEnd = 999;
// Longest wait for the copy worker between two passes of the copy loop, so
// that the progress of a large file is still shown.
constexpr uint32_t kCopyWaitMilliseconds = 50;
// Most files one copy worker takes in turn.
constexpr size_t kCopyBatchFiles = 256;

// The state the main thread and the copy worker share, under the copy lock.
struct CopyState {
  bool running = false;
  bool cancel = false;
  uint64_t copiedBytes = 0;
  std::string itemSource;  // the name in the package
  std::string sourcePath;
  std::string destinationPath;
  uint32_t expectedCrc = 0;
  bool hasCrc = false;
  std::string expectedSha256;  // 32 bytes, or empty when not listed
  int volume = -1;
  std::string errorText;
};

class CSetupObject {
 public:
  CSetupObject(ISetupFrontEnd& frontEnd, ISetupIntegration& integration);
  ~CSetupObject();
  CSetupObject(const CSetupObject&) = delete;
  CSetupObject& operator=(const CSetupObject&) = delete;

  // --- run ---
  int currentStep = 0;
  int result = ResultOk;
  CPelSetupApp* owner = nullptr;
  bool debug = false;
  // No wizard and no questions: every message is logged and answered with
  // its unattended answer.
  bool silent = false;
  // The finishing actions an unattended run carries out, by name: their
  // target ("createdesktop", "createsendto") or their label.
  std::vector<std::string> silentTasks;
  std::string runLogPath;  // empty: no run log
  bool installRights = true;  // the user may install (checked at start-up)
  // Files one copy worker takes in turn (1: a worker for every file, so
  // that each file is seen in progress on its own).
  size_t copyBatchFiles = kCopyBatchFiles;
  // The user answered Yes to the cancel question. The run then ends as
  // cancelled and rolls back, whatever the steps had reached: no further
  // step runs, and a wizard that was just finishing does not count as done.
  bool cancelConfirmed = false;

  // --- paths ---
  std::string sourceDirectory;
  std::string volumeDirectory;
  std::string scriptPath;
  std::string destinationDirectory = "C:\\Program Files\\Vanterra Interactive";
  std::string destinationOverride;  // given on the command line; wins over the script
  std::string resourceModulePath;

  // --- process-wide texts ---
  std::string productName = "Application";
  std::string applicationTitle;  // the caption of every message box
  std::string languageSuffix;    // for "%L" in finishing actions

  // --- script settings ---
  std::string registryKey = "Software\\Vanterra Interactive";
  std::string startMenuGroup = "Vanterra Interactive";
  std::string browseFolderName = "Vanterra Interactive";
  int64_t totalSize = 0;
  int currentDisc = -1;       // index into `discs`
  std::string currentDiscRoot;
  DirectXMode directx = DirectXMode::Dialog;
  bool installDirectX = true;  // the DirectX page's box
  uint32_t directXVersion = 0, directXRevision = 0;  // as the DirectX setup library reports them
  bool installOpenAL = true;
  bool licensePage = false;
  bool infoPage = false;
  bool allUsersBoxShown = true;
  bool allUsers = false;  // the all-users box, ticked by the wizard
  bool welcomePage = true;
  ForceInstall forceInstall = ForceInstall::No;
  bool showResultOk = true;
  bool hardDestination = false;
  bool testVolumeLabel = true;
  std::string gameExplorerFile;

  // --- the wizard's choices ---
  bool licenceRefused = false;  // the licence page's "disagree"
  int licencePageIndex = -1;    // set when the licence page is first shown
  std::array<bool, kMaxFinishingActions> tickedActions{};  // the result dialog's boxes, on OK

  // --- script lists, in script order ---
  std::deque<CSetupFileItem> items;
  std::vector<CSetupFileItem> shortcuts[3];  // by ShortcutList
  std::vector<SetupPicture> pictures;
  std::vector<std::string> finishingActions;
  std::vector<std::string> playTasks, supportTasks;
  std::vector<std::string> fileTypes, fileTypesEx;
  std::vector<std::string> registryEntries;
  std::vector<std::string> firewallEntries;
  std::vector<std::string> programsToRun;
  std::vector<std::string> deleteFiles, deleteFolders;
  std::vector<std::string> pTexts;
  std::vector<CCdRom> discs;
  std::vector<CSetupLogFileItem> logs;
  std::vector<std::string> openLogStack;
  std::vector<std::string> applicationLogList;
  std::vector<CCrcFile> crcFiles;
  std::vector<CHashFile> hashFiles;  // "setup.sha256" of the installer data
  std::vector<std::string> scriptLines;  // the script, one line each

  PackageSources sources;
  // Registry values this run wrote, for the rollback.
  RegistryJournal registry;
  // What this run changes, on disc, from its first write: what a killed
  // run leaves for the next one to undo.
  InstallJournal journal;

  // --- texts and messages ---
  // The one message box; "%0" becomes the product name.
  SetupAnswer ShowSetupMessage(const std::string& text, const SetupMessageStyle& style);
  // A line of the run log (with -log).
  void Log(const std::string& line);

  // --- the setup script ---
  bool ReadSetupScript();
  // Splits script bytes into lines (byte-order marks, CR LF, 999 bytes).
  void SetScriptText(const std::string& bytes);
  bool InterpretSetupScript();
  // The destination of an I line's fields (field 1 onwards).
  std::string DestinationFromFields(const std::vector<std::string>& fields) const;

  // --- package sources ---
  std::string InstallerDataFolder() const;
  void ExtractInstallerData();
  void ExtractDirectXInstaller();
  std::string ReadPackageText(const std::string& name);

  // --- prerequisites ---
  // Reads the installed DirectX version; the DirectX page's box starts ticked.
  void ProbeDirectX();
  // The version as the DirectX page shows it.
  std::string FormatDirectXVersion() const;
  bool FindDisc(int disc, std::string* root) const;

  // --- the engine ---
  int CopyLoopStep();
  bool StartCopy(const CSetupFileItem& item, const std::string& fullDestination);
  bool IsCopyRunning();
  // Waits at most `milliseconds` for the worker to finish its file; true
  // when none runs any more.
  bool WaitForCopy(uint32_t milliseconds);
  void StopCopy();
  // Copied bytes, the file in progress (under the copy lock).
  CopyState CopyProgress();
  bool CreateFolders(const std::string* logName, const std::string& path, bool namesFile);
  void AddRecord(const std::string& logName, UninstallRecordKind kind, const std::string& argument);
  // The same record in each of the logs named.
  void AddRecords(const std::vector<std::string>& logNames, UninstallRecordKind kind, const std::string& argument);
  void SaveLogs();
  void Rollback();
  // Items for a folder, inserted in front (`atFront`) or appended.
  void ExpandFolder(const CSetupFileItem& folder, const std::string& sourceBase, bool atFront);
  int MakeEmptyFolder(const CSetupFileItem& item);
  // Expected CRCs from the CRC list for items [first, last) of the list.
  void AssignExpectedCrcs(size_t first, size_t last);
  // Files this run replaced, put back by Rollback and dropped on success.
  void DropBackups();
  // Undoes a run into the destination that was killed (its journal is
  // there); false when something of it could not be undone (reported).
  bool RecoverInterruptedRun();
  // Before the first write: the destination folder, then the journal in it.
  bool BeginJournal();
  // Where a killed run's journal may act: the destination, the shortcut
  // folders and the registry keys this script writes.
  JournalScope ScopeOfJournal() const;

  // --- the step machine ---
  int RunStep(int step);
  bool AdvanceSetup();
  // The wizard's copying page: steps 10 to 50 until a step answers 100.
  void RunCopyingPage();
  std::string DestinationPath() const;

 private:
  int Step0();
  int Step1();
  int Step100();
  void ShowResultMessage();
  void RunFinishingActions();
  // Whether the command line's task names choose this finishing action.
  bool IsSilentTask(const std::string& action) const;
  void RunFinishingAction(const std::string& action);
  void CleanUp();
  bool ChangeDisc(int disc);
  // Where an item's source is read: the disc's folder, or the source directory.
  std::string SourceBase(int disc) const;
  int FailCopy(const std::string& text, Ui::MessageIcon icon);
  // The copy state of one file: its source checked, its folders made and
  // recorded, a file it replaces put aside. `quiet`: a failure shows no
  // message and sets no result (the item is tried again later).
  bool PrepareCopy(const CSetupFileItem& item, const std::string& fullDestination, bool quiet, CopyState* job);
  // Adds to `batch` (holding `first` files) the files after it on the list
  // that are ready now, quietly; a batch started from nothing (first 0)
  // gets its records here, others once their first file's are in.
  void PrepareBatch(std::vector<CopyState>* batch, size_t first);
  void AddBatchRecords(const std::vector<CopyState>& batch, size_t first);
  // Starts the worker on `batch` (taken).
  bool LaunchBatch(std::vector<CopyState>* batch);
  static void CopyWorkerEntry(void* self);
  void CopyWorker();
  bool PrepareVolumes(std::string* error);
  bool CopyLooseFile(const CopyState& job, std::string* error);
  bool CopyPackagedFile(const CopyState& job, std::string* error);
  // Where a stored bank entry's bytes lie in the package; false for any
  // other entry.
  bool StoredRange(const CopyState& job, Platform::FileHandle* file, uint64_t* start, uint64_t* size);
  // The loaded bank of a volume, opened on first use and kept for the
  // files after it; null when it cannot be read (tried again next time).
  QFBank* VolumeBank(int volume);
  // `checkedElsewhere`: the batch's checks take the sums of the range.
  bool CopyFileRange(const CopyState& job, Platform::FileHandle file, uint64_t start, uint64_t size,
                     bool checkedElsewhere, std::string* error);
  bool AddCopiedBytes(uint64_t bytes);
  void SubtractCopiedBytes(uint64_t bytes);
  // Notes in the journal what the first write to `path` changes, and
  // moves a file that is there aside; false when the journal cannot say it.
  // `knownAbsent`: nothing was found at `path` a moment ago.
  bool BackUpExisting(const std::string& path, bool knownAbsent = false);
  // Platform::FindLinkBelow for a path relative to the destination, each
  // folder on the way looked at once in a run.
  bool LinkOnTheWay(const std::string& relative, std::string* link);
  void RestoreBackups();

  ISetupFrontEnd& _frontEnd;
  ISetupIntegration& _integration;

  Platform::Mutex _copyLock;
  Platform::Mutex _logLock;  // the run log hears from both threads
  CopyState _copy;
  Platform::Thread* _worker = nullptr;
  bool _installerDataExtracted = false;
  bool _volumeSearchDone = false;
  bool _volumesMissing = false;
  // Folders this run created: only these may go in a rollback.
  std::set<std::string> _createdFolders;
  // Folders the earlier installation's logs in the destination name (D
  // records): a re-installation still owns them, though they exist.
  std::set<std::string> _earlierFolders;
  // Whether a folder on the way is the installation's to remove.
  bool OwnsFolder(const std::string& folder) const;
  // (original, backup) of every file this run replaced.
  std::vector<std::pair<std::string, std::string>> _backups;
  std::set<std::string> _written;  // destinations written by this run
  std::set<std::string> _foldersThere;     // made or found by CreateFolders
  std::set<std::string> _linkFreeFolders;  // of the destination, relative: found to be no link
  std::string _knownAbsent;  // the destination LinkOnTheWay just found no file at
  PageBuffer _buffer;              // the worker's copy block
  std::vector<CopyState> _batch;   // the worker's files, in order; set before it starts
  // The files after the running batch, made ready while it copies.
  std::vector<CopyState> _nextBatch;
  std::vector<std::vector<std::string>> _batchLogNames;  // of the batch being prepared
  Platform::Event _copyDone;       // set when the worker has finished its file
  // The worker's open banks by volume: the entry table is read once, not
  // once per file. Only the worker touches them while it runs.
  std::map<int, std::unique_ptr<QFBank>> _banks;
};

// The insert-disc prompt: the table's "SETUP_STR_INSERT_DISC" (English
// when the table lacks it), a blank, the disc's label in double quotes and
// a full stop.
std::string InsertDiscText(const std::string& label);
