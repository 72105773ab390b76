// Extraction of payload resources to files.
#include "Updrift/Payload.h"

#include <cstdio>

#include "Es/AppFrame.h"
#include "Platform/File.h"

namespace {
constexpr size_t kChunk = 1048576;

// A bare name with no separator gives an empty folder, so the caller creates no folders for it.
std::string ParentFolder(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Writes through a temporary file beside the target, in chunks.
bool WriteChunks(const PayloadBytes& bytes, const std::string& path, Ui::IDialogs& dialogs) {
  const Platform::FileFunctions& f = Platform::Files();
  const std::string temp = path + ".extract.tmp";
  // The data goes to a temporary file in the target's folder, so a failed write leaves the target
  // untouched.
  Platform::FileHandle h = f.OpenWrite(temp.c_str(), false);
  if (!Platform::IsValid(h)) return false;
  for (size_t done = 0; done < bytes.size;) {
    size_t n = bytes.size - done < kChunk ? bytes.size - done : kChunk;
    if (f.Write(h, bytes.data + done, n) != int64_t(n)) {
      // The error code is read before Close and Delete, which could overwrite it.
      uint32_t code = Platform::LastError();
      f.Close(h);
      f.Delete(temp.c_str());
      char text[1100];
      snprintf(text, sizeof text, "errno = %u (0x%x), %s", code, code, path.c_str());
      dialogs.ShowMessage("Error in write", text, Ui::MessageIcon::Information);
      return false;
    }
    done += n;
  }
  // A failed close also fails the extraction.
  bool ok = f.Close(h);
  // A new version of a file keeps the old one's mode (an executable stays one).
  if (ok && Platform::FileExists(path.c_str())) Platform::CopyFileMode(path.c_str(), temp.c_str());
  ok = ok && Platform::ReplaceFile(temp.c_str(), path.c_str());
  // On any failure the temporary file is removed and the target keeps its old content.
  if (!ok) f.Delete(temp.c_str());
  return ok;
}
}  // namespace

bool ExtractResourceToFile(const IPayload& payload, Ui::IDialogs& dialogs, const char* name, const char* path) {
  PayloadBytes bytes;
  if (!FindPayloadResource(payload, name, &bytes)) {
    std::string text = "resource: " + std::string(name);
    LogLine("%s", text.c_str());
    dialogs.ShowMessage("Error", text.c_str(), Ui::MessageIcon::Information);
    return false;
  }
  const std::string target = path;
  std::string folder = ParentFolder(target);
  // A folder that cannot be made shows up as the failure to open the temporary file.
  if (!folder.empty()) Platform::CreateFolders(folder.c_str());
  return WriteChunks(bytes, target, dialogs);
}
