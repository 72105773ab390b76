// Whole-file tasks: open the files, run the codec window by window with
// progress, and give the output its name only on success.
#include "El/Delta/FileDeltaCodec.h"

#include <algorithm>

namespace Delta {
namespace {

// Platform::LastError is read here, so this must run right after the failed open, before any other
// platform call changes it.
std::string OpenFailure(const char* what, const char* path) {
  const char* why;
  switch (Platform::LastError()) {
    case Platform::ErrFileNotFound: why = "no such file"; break;
    case Platform::ErrPathNotFound: why = "no such folder"; break;
    case Platform::ErrAccessDenied: why = "access denied"; break;
    case Platform::ErrSharingViolation: why = "in use by another program"; break;
    default: why = "cannot open it"; break;
  }
  return std::string(what) + " " + path + ": " + why;
}

// On failure *error names the role (source, delta or target), the path and the reason.
bool OpenSource(FileSource& file, const char* path, const char* what, std::string* error) {
  if (file.Open(path)) return true;
  *error = OpenFailure(what, path);
  return false;
}

bool OpenOutput(AtomicFileSink& sink, const char* path, std::string* error) {
  if (sink.Open(path)) return true;
  *error = OpenFailure("cannot create", path);
  return false;
}

bool Commit(AtomicFileSink& sink, const char* path, std::string* error) {
  if (sink.Commit()) return true;
  *error = std::string("cannot write ") + path;
  return false;
}

// Decodes `delta` against the source file into the output file.
bool Decode(const char* sourcePath, ByteSource& delta, const char* outputPath, std::string* error,
            const Progress& progress) {
  FileSource source;
  // An empty path counts as no source, as a null one does.
  bool haveSource = sourcePath && *sourcePath;
  // The source is opened before the output, so a missing source leaves no temporary file behind.
  if (haveSource && !OpenSource(source, sourcePath, "source", error)) return false;
  AtomicFileSink out;
  if (!OpenOutput(out, outputPath, error)) return false;
  // Without a source the decoder gets null and fails any window that needs one.
  VcdiffDecoder decoder(delta, haveSource ? &source : nullptr, out);
  bool ok = decoder.ReadHeader();
  // Decoding stops at the first failing window; a NextWindow that returns false with no error text
  // means the delta ended cleanly.
  while (ok && decoder.NextWindow(nullptr)) {
    ok = decoder.DecodeWindow();
    // Progress is the delta bytes consumed so far out of the whole delta.
    progress.Report(decoder.DeltaPosition(), delta.Size());
  }
  // Success is judged by the decoder's error text, not by ok, because NextWindow also returns
  // false at the end of a good delta.
  if (!decoder.ErrorText().empty()) {
    *error = decoder.ErrorText();
    // On this return `out` is destroyed without a Commit, and its destructor calls Discard.
    return false;  // the sink deletes its temporary file
  }
  return Commit(out, outputPath, error);
}

}  // namespace

bool ApplyDelta(const char* sourcePath, const char* deltaPath, const char* outputPath, std::string* error,
                const Progress& progress) {
  FileSource delta;
  if (!OpenSource(delta, deltaPath, "delta", error)) return false;
  return Decode(sourcePath, delta, outputPath, error, progress);
}

bool ApplyDelta(const char* sourcePath, const uint8_t* delta, size_t deltaSize, const char* outputPath,
                std::string* error, const Progress& progress) {
  // The delta bytes are wrapped, not copied, so they must stay valid for the call; they are only
  // used inside it.
  MemorySource bytes(delta, deltaSize);
  return Decode(sourcePath, bytes, outputPath, error, progress);
}

bool MakeDelta(const char* sourcePath, const char* targetPath, const char* deltaPath, std::string* error,
               const EncoderOptions& options, const Progress& progress) {
  FileSource source, target;
  bool haveSource = sourcePath && *sourcePath;
  if (haveSource && !OpenSource(source, sourcePath, "source", error)) return false;
  if (!OpenSource(target, targetPath, "target", error)) return false;
  AtomicFileSink out;
  if (!OpenOutput(out, deltaPath, error)) return false;
  VcdiffEncoder encoder(haveSource ? &source : nullptr, target, out, options);
  // Windows are encoded until EncodeWindow returns false; whether that was the end or a failure is
  // told by ErrorText below.
  if (encoder.Start()) {
    while (encoder.EncodeWindow()) progress.Report(encoder.TargetDone(), target.Size());
  }
  if (!encoder.ErrorText().empty()) {
    *error = encoder.ErrorText();
    return false;
  }
  return Commit(out, deltaPath, error);
}

bool ReadDeltaInfo(const char* deltaPath, DeltaInfo* info, std::string* error) {
  FileSource delta;
  if (!OpenSource(delta, deltaPath, "delta", error)) return false;
  // No window is decoded, so this sink only satisfies the constructor and receives nothing.
  MemorySink none;
  VcdiffDecoder decoder(delta, nullptr, none);
  *info = DeltaInfo();
  info->deltaSize = delta.Size();
  bool ok = decoder.ReadHeader();
  // The header is copied even when ReadHeader failed.
  info->header = decoder.Header();
  WindowInfo w;
  // NextWindow reads each window's body and checks its section sizes but decodes no instructions.
  while (ok && decoder.NextWindow(&w)) {
    info->windows.push_back(w);
    info->targetSize += w.targetLength;
    if (w.indicator & kVcdSource) {
      info->needsSource = true;
      // The source must reach the furthest segment end over all windows, e.g. segments 0+100 and
      // 50+200 need 250 bytes.
      info->sourceBytesNeeded = std::max(info->sourceBytesNeeded, w.segmentPosition + w.segmentLength);
    }
  }
  // As in Decode, a false NextWindow with no error text is the clean end of the delta.
  if (!decoder.ErrorText().empty()) {
    *error = decoder.ErrorText();
    return false;
  }
  return true;
}

}  // namespace Delta
