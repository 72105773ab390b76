// setupkit delta encode | apply | info: VCDIFF deltas as the patcher applies
// them (xdelta3-compatible both ways).
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "El/Delta/FileDeltaCodec.h"

namespace setupkit {
namespace {

// The printable part of xdelta3's application header (it names the files).
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) out += (c >= 32 && c < 127) ? c : '?';
  return out;
}

// Declared first so that kEncode can point at it before its definition.
int RunEncode(const std::vector<std::string>& args);
const Command kEncode{
    "delta encode", "[--secondary zlib] OLD NEW DELTA", "Make a VCDIFF delta that turns OLD into NEW.",
    "The delta is what the patcher applies, and the real xdelta3 decodes it too\n"
    "(`xdelta3 -d -s OLD DELTA NEW`). Each window carries an Adler-32 of its\n"
    "output. With --secondary zlib its sections are zlib-compressed where that\n"
    "makes them smaller: a smaller delta that the patcher and `delta apply`\n"
    "read, but xdelta3 does not. DELTA is written completely or not at all.\n",
    RunEncode};
SetupkitCommand registerEncode(kEncode);

int RunApply(const std::vector<std::string>& args);
const Command kApply{
    "delta apply", "OLD DELTA NEW", "Apply a VCDIFF delta to OLD, writing NEW.",
    "Reads deltas as xdelta3 writes them with -S none, and those `delta encode\n"
    "--secondary zlib` writes (xdelta3's secondary compressors and\n"
    "application-defined code tables are refused). A damaged or cut delta, or an\n"
    "OLD that is not the file the delta was made from, is reported with exit\n"
    "status 1 and NEW is not written.\n",
    RunApply};
SetupkitCommand registerApply(kApply);

int RunInfo(const std::vector<std::string>& args);
const Command kInfo{
    "delta info", "DELTA", "Describe a VCDIFF delta: its windows, sizes and checksums.",
    "Prints the application header, the size of the output, whether and how much\n"
    "of a source file the delta needs, whether every window is checksummed, and\n"
    "one line per window.\n",
    RunInfo};
SetupkitCommand registerInfo(kInfo);

// Only apply uses this check; encode counts its own operands because it also parses --secondary.
// Both failure paths have reported already, and the caller turns false into kExitUsage.
bool ThreeFiles(const Command& command, const std::vector<std::string>& args, std::vector<std::string>* files) {
  if (!PositionalOnly(command, args, files)) return false;
  if (files->size() == 3) return true;
  UsageError(command, "three files are needed");
  return false;
}

int RunEncode(const std::vector<std::string>& args) {
  Arguments a;
  // --secondary takes a value, so both "--secondary zlib" and "--secondary=zlib" reach Value.
  if (int rc = ParseArguments(kEncode, args, {{"--secondary", nullptr, true}}, &a)) return rc;
  const std::vector<std::string>& f = a.positional;
  if (f.size() != 3) return UsageError(kEncode, "three files are needed");
  Delta::EncoderOptions options;
  if (a.Has("--secondary")) {
    // Value returns the last occurrence, so "--secondary lzma --secondary zlib" is accepted. Any
    // other final value is a usage error.
    if (a.Value("--secondary") != "zlib") return UsageError(kEncode, "--secondary takes zlib");
    options.zlibSections = true;
  }
  std::string error;
  if (!Delta::MakeDelta(f[0].c_str(), f[1].c_str(), f[2].c_str(), &error, options)) {
    // MakeDelta's message is printed as it is, with no file name in front, unlike the apply and
    // info messages.
    Error("%s", error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

int RunApply(const std::vector<std::string>& args) {
  std::vector<std::string> f;
  if (!ThreeFiles(kApply, args, &f)) return kExitUsage;
  std::string error;
  if (!Delta::ApplyDelta(f[0].c_str(), f[1].c_str(), f[2].c_str(), &error)) {
    // Errors are prefixed with DELTA (f[1]), whether the delta is damaged or OLD does not match
    // it.
    Error("%s: %s", f[1].c_str(), error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

// Windows are numbered from 1. The segment prints as start and end, so position 100 with length 50
// shows "source bytes 100-150". When both flags are set, "source" wins.
void PrintWindow(size_t number, const Delta::WindowInfo& w) {
  printf("window %zu: offset %" PRIu64 ", output %" PRIu64 " bytes", number, w.offset, w.targetLength);
  if (w.indicator & (Delta::kVcdSource | Delta::kVcdTarget))
    printf(", %s bytes %" PRIu64 "-%" PRIu64, (w.indicator & Delta::kVcdSource) ? "source" : "output",
           w.segmentPosition, w.segmentPosition + w.segmentLength);
  // The three section lengths, in the order data/instructions/addresses.
  printf(", sections %" PRIu64 "/%" PRIu64 "/%" PRIu64, w.dataLength, w.instLength, w.addrLength);
  // The checksum appears only when the window's indicator has the Adler-32 bit; otherwise the
  // field is not shown.
  if (w.indicator & Delta::kVcdAdler32) printf(", adler32 %08X", w.checksum);
  printf("\n");
}

int RunInfo(const std::vector<std::string>& args) {
  std::vector<std::string> f;
  if (!PositionalOnly(kInfo, args, &f)) return kExitUsage;
  if (f.size() != 1) return UsageError(kInfo, "one delta file is needed");
  Delta::DeltaInfo info;
  std::string error;
  // Only the header and window descriptions are read; nothing is decoded and no source file is
  // opened.
  if (!Delta::ReadDeltaInfo(f[0].c_str(), &info, &error)) {
    Error("%s: %s", f[0].c_str(), error.c_str());
    return kExitFailure;
  }
  printf("delta: %" PRIu64 " bytes\n", info.deltaSize);
  // The application header appears only when the header's indicator says one is present.
  if (info.header.indicator & Delta::kVcdAppHeader)
    printf("application header: %s\n", Printable(info.header.appHeader).c_str());
  printf("output: %" PRIu64 " bytes\n", info.targetSize);
  if (info.needsSource) {
    printf("source: needed, at least %" PRIu64 " bytes\n", info.sourceBytesNeeded);
  } else {
    printf("source: not needed\n");
  }
  size_t unchecked = 0;
  // Adds one for each window without the Adler-32 bit; with 2 such windows out of 5 the line reads
  // "2 of 5 windows have none".
  for (const Delta::WindowInfo& w : info.windows) unchecked += !(w.indicator & Delta::kVcdAdler32);
  if (unchecked) {
    printf("checksums: %zu of %zu windows have none\n", unchecked, info.windows.size());
  } else {
    printf("checksums: every window\n");
  }
  printf("windows: %zu\n", info.windows.size());
  for (size_t i = 0; i < info.windows.size(); ++i) PrintWindow(i + 1, info.windows[i]);
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
