/*
 * Builds an output file as an ordered list of pieces, each with its kind and size, and keeps the
 * running total in _size so callers can align and place later pieces before anything is written.
 * Write streams the pieces in order into a temporary file named after the target and the process
 * id, giving each piece its start offset. It then syncs and closes that file, copies another
 * program's permissions onto it, and only then replaces the target. On any failure the temporary
 * file is deleted and error holds one message.
 */
#include "Tools/PackageKit/ResourceOutput.h"

#include <algorithm>

#include "Platform/Resource.h"
#include "Platform/System.h"

namespace PackageKit {

// Every adder goes through here, so _size always equals the sum of the piece sizes. The returned
// reference is valid only until the next push into _pieces.
ResourceOutput::Piece& ResourceOutput::Add(Piece::Kind kind, uint64_t size) {
  _size += size;
  _pieces.emplace_back();
  _pieces.back().kind = kind;
  _pieces.back().size = size;
  return _pieces.back();
}

// The size is read in the call to Add, before the assignment moves the vector's contents into the
// piece.
void ResourceOutput::Bytes(std::vector<unsigned char> bytes) { Add(Piece::kBytes, bytes.size()).bytes = std::move(bytes); }

void ResourceOutput::Range(Platform::ByteRange range) { Add(Piece::kRange, range.size).range = range; }

void ResourceOutput::File(const std::string& path, uint64_t size) { Add(Piece::kFile, size).path = path; }

// A zero count adds no piece, so AlignTo on a size that is already aligned leaves the list
// unchanged.
void ResourceOutput::Zeros(uint64_t count) {
  if (count) Add(Piece::kZeros, count);
}

void ResourceOutput::Custom(uint64_t size, Producer write) { Add(Piece::kCustom, size).producer = std::move(write); }

// The pieces are moved, and other is reset to an empty list of size 0, so it can be filled again.
void ResourceOutput::Append(ResourceOutput&& other) {
  for (Piece& p : other._pieces) _pieces.push_back(std::move(p));
  _size += other._size;
  other._pieces.clear();
  other._size = 0;
}

// Example: _size 1000 and alignment 512 give AlignUp 1024, so 24 zero bytes are added. An
// alignment of 0 makes AlignUp return the size unchanged, so nothing is added.
void ResourceOutput::AlignTo(uint64_t alignment) { Zeros(AlignUp(_size, alignment) - _size); }

// Writes one piece at the handle's current position; only producers receive start. Every other
// kind succeeds only when exactly its recorded size was written.
bool ResourceOutput::WritePiece(Platform::FileHandle h, uint64_t start, const Piece& piece, std::string* error) const {
  const Platform::FileFunctions& files = Platform::Files();
  switch (piece.kind) {
    case Piece::kCustom:
      return piece.producer(h, start, error);
    case Piece::kBytes:
      return piece.bytes.empty() || files.Write(h, piece.bytes.data(), piece.bytes.size()) == int64_t(piece.size);
    case Piece::kRange:
      return piece.size == 0 || files.Write(h, piece.range.data, piece.range.size) == int64_t(piece.size);
    case Piece::kZeros: {
      // Zeros are written from one reused buffer of at most 65536 bytes (1 << 16); 150000 zeros
      // take writes of 65536, 65536 and 18928.
      std::vector<unsigned char> zeros(size_t(std::min<uint64_t>(piece.size, 1 << 16)));
      for (uint64_t left = piece.size; left;) {
        size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
        if (files.Write(h, zeros.data(), n) != int64_t(n)) return false;
        left -= n;
      }
      return true;
    }
    case Piece::kFile: {
      Platform::FileHandle from = files.OpenRead(piece.path.c_str());
      if (!Platform::IsValid(from)) {
        *error = piece.path + ": cannot read the file";
        return false;
      }
      // Copies exactly the recorded size from the start of the source file. A short copy means the
      // file shrank, and a successful one-byte read at offset size means it grew since it was
      // measured.
      int64_t copied = piece.size ? files.CopyRange(from, 0, h, piece.size) : 0;
      char extra;
      bool grown = files.ReadAt(from, &extra, 1, piece.size) > 0;
      files.Close(from);
      if (copied != int64_t(piece.size) || grown) {
        *error = piece.path + ": cannot read the file, or it changed while it was added";
        return false;
      }
      return true;
    }
  }
  // Reached only for a kind value outside the enum.
  return false;
}

bool ResourceOutput::Write(const std::string& target, const std::string& permissionsOf, std::string* error) const {
  // "PATH: what: the system's reason", as every failure of the toolkit reads.
  auto fail = [&](const char* what) { *error = target + ": " + what + ": " + Platform::LastErrorText(); };
  const Platform::FileFunctions& files = Platform::Files();
  // The temporary name extends the target's path, so it lies in the target's folder, and the
  // process id keeps two processes writing the same target apart.
  std::string temp = target + ".tmp" + std::to_string(Platform::CurrentProcessId());
  Platform::FileHandle h = files.OpenWrite(temp.c_str(), false);
  if (!Platform::IsValid(h)) {
    fail("cannot create the file");
    return false;
  }
  bool ok = true;
  uint64_t start = 0;
  for (const Piece& piece : _pieces) {
    bool written = WritePiece(h, start, piece, error);
    // start is the sum of the sizes of the pieces before the next one, which is its offset in the
    // file.
    start += piece.size;
    if (!written) {
      // A piece that set its own message keeps it; otherwise the generic message with the system's
      // reason is used.
      if (error->empty()) fail("cannot write the file");
      ok = false;
      break;
    }
  }
  // Sync runs only after every piece was written, so the data is on disk before the target is
  // replaced.
  if (ok && !files.Sync(h)) {
    fail("cannot write the file");
    ok = false;
  }
  // Close always runs so the handle is released, but its failure is reported only when nothing
  // failed earlier, which keeps the first message.
  if (!files.Close(h) && ok) {
    fail("cannot write the file");
    ok = false;
  }
  if (ok && !Platform::CopyProgramPermissions(permissionsOf.c_str(), temp.c_str())) {
    fail("cannot set the file's permissions");
    ok = false;
  }
  if (ok && !Platform::ReplaceFile(temp.c_str(), target.c_str())) {
    fail("cannot replace the file");
    ok = false;
  }
  // The target itself is never touched on failure; only the temporary file is removed.
  if (!ok) Platform::DeleteFile(temp.c_str());
  return ok;
}

}  // namespace PackageKit
