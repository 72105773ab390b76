// File actions of a patch.
#include "Updrift/PatchAction.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/AsciiCase.h"
#include "Platform/File.h"

namespace {

// Text after the last slash or backslash, or the whole path when there is none: "a\b/c.upd" gives
// "c.upd".
std::string FileNamePart(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string Lower(std::string text) { return Platform::LowerAscii(std::move(text)); }

// Copies through a temporary file beside `to`, which is replaced only by a
// complete copy.
bool CopyFileAtomic(const char* from, const char* to) {
  const Platform::FileFunctions& f = Platform::Files();
  Platform::FileHandle in = f.OpenRead(from);
  if (!Platform::IsValid(in)) return false;
  Platform::FileInfo info;
  // The temporary name is `to` with ".copy.tmp" appended, so it lies in the target's folder.
  const std::string temp = std::string(to) + ".copy.tmp";
  // A failed Stat leaves `out` invalid, which makes the copy fail.
  Platform::FileHandle out = f.Stat(in, &info) ? f.OpenWrite(temp.c_str(), false) : Platform::InvalidFile;
  // Success needs CopyRange to report exactly the size Stat gave.
  bool ok = Platform::IsValid(out) && f.CopyRange(in, 0, out, info.size) == int64_t(info.size);
  f.Close(in);
  // A failed close of the output also fails the copy.
  if (Platform::IsValid(out)) ok = f.Close(out) && ok;
  ok = ok && Platform::ReplaceFile(temp.c_str(), to);
  // On any failure the temporary file is removed and `to` is left as it was.
  if (!ok) f.Delete(temp.c_str());
  return ok;
}

}  // namespace

int IPatchAction::ProcessNames(const char* firstFolder, const char* secondFolder, const char* thirdFolder,
                               const char* name) {
  std::string first = std::string(firstFolder) + name;
  std::string second = std::string(secondFolder) + name;
  std::string third = std::string(thirdFolder) + name + ".upd";
  // The flag is always 1 here.
  return Process(first.c_str(), second.c_str(), third.c_str(), 1);
}

std::string PatchActionExtension(const char* patchFile) {
  std::string name = FileNamePart(patchFile);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  // A ".#" suffix is dropped first: "dir\game.exe.upd.#2" gives "game.exe.upd" and then ".upd"; a
  // name with no dot gives an empty string.
  if (name.compare(dot, 2, ".#") == 0) {
    name.erase(dot);
    dot = name.rfind('.');
    if (dot == std::string::npos) return std::string();
  }
  return name.substr(dot);
}

// The text goes to standard output and the log and is kept for ErrorText.
int ApplyPatch::Fail(const RString& text) {
  printf("%s\n", text.Data());
  WritePatchLog("%s", text.Data());
  _error = text;
  return PatchFailed;
}

int ApplyPatch::Process(const char* output, const char* patchFile, const char* target, int flag) {
  // The extension is lowered so that ".UPD" or ".New" choose the same action; the
  // unknown-extension message uses the name as written.
  const std::string ext = Lower(PatchActionExtension(patchFile));
  if (ext == ".upd" || ext.compare(0, 2, ".!") == 0) {
    // A file that does not exist yet reads as empty (its CRC is 0): a delta
    // addressed to it needs no source and makes the file, which is then the
    // uninstaller's to remove like any other new file.
    const bool made = !Platform::FileExists(target);
    // A target missing before decoding is always recorded, so the uninstaller removes the file the
    // delta creates even when outputs are otherwise not recorded.
    if (_recordOutputs || made) _records.Add(UninstallRecordKind::File, output);
    std::string why;
    // A delta from nothing never reads a stray file that stands where its
    // file goes.
    const char* source = made || ext == ".!00000000" ? "" : target;
    const bool decoded = _delta ? _decoder.DecodeBytes(source, _delta, _deltaSize, output, &why)
                                : _decoder.Decode(source, patchFile, output, &why);
    if (decoded) return PatchProduced;
    // Any failed decode removes the output, whether or not the decoder left part of it.
    Platform::DeleteFile(output);  // never leave half an output
    return Fail(why.c_str());
  }
  if (ext == ".new") {
    if (!CopyFileAtomic(patchFile, output)) return Fail(RString::Format("Cannot copy file %s to %s", patchFile, output));
    _records.Add(UninstallRecordKind::File, output);
    return PatchProduced;
  }
  if (ext == ".del" || ext == ".del-silent") {
    // Only the last extension of the output's file-name part is cut, so "x\game.dat.tmp" deletes
    // "x\game.dat", while a dot in a folder name, as in "a.b\file", leaves the path whole.
    std::string deleted = output;
    size_t dot = deleted.rfind('.');
    if (dot != std::string::npos && deleted.find_first_of("\\/", dot) == std::string::npos) deleted.erase(dot);
    // With ".del-silent" a failed deletion is ignored and the result is still PatchDeleted.
    if (!Platform::DeleteFile(deleted.c_str()) && ext == ".del")
      return Fail(RString::Format("Cannot remove file %s", deleted.c_str()));
    return PatchDeleted;
  }
  if (ext == ".ini" || ext == ".equ") return PatchNothingToDo;
  return Fail(RString::Format("Unknown patch extension: \"%s\"", PatchActionExtension(patchFile).c_str()));
}

void WritePatchLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // A longer message is cut to fit the buffer.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const Platform::FileFunctions& f = Platform::Files();
  Platform::FileHandle h = f.OpenWrite("patch.log", true);
  if (!Platform::IsValid(h)) {
    printf("Cannot write to log file\n");
    return;
  }
  std::string text = std::string(line) + "\n";
  f.Write(h, text.data(), text.size());
  f.Close(h);
}
