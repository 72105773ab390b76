/*
 * Checks a built patch program by reading its resources and records what it finds as plan lines,
 * warnings and problems in a PatchReport. Run opens the payload and checks the classic and modern
 * description signatures against the keys the program carries or was built with, and against any
 * keys given. It then reads the new version's CRC list and sorts each resource by its name prefix,
 * checking that deltas decode and that whole files match the listed CRCs. Given older version
 * folders, it also decodes the CRC-addressed deltas against their files, following chains of
 * deltas. The order matters: CheckDescription sets the patch number that ReadCrcLists needs,
 * _payloadNames is filled before any entry is checked, and CheckEntry fills _deltas before
 * DecodeAgainstOldVersions reads it.
 */
#include "Tools/PackageKit/PatchVerifier.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "El/Delta/VcdiffDecoder.h"
#include "Es/Crc32.h"
#include "Platform/Crypto.h"
#include "Platform/File.h"
#include "Tools/PackageKit/FolderWalker.h"
#include "Tools/PackageKit/PatchBuilder.h"
#include "El/Patch/CrcList.h"
#include "El/Patch/Manifest.h"
#include "El/Patch/ModulePayload.h"
#include "El/Patch/PatchDescription.h"
#include "El/Patch/Signature.h"
#include "El/Patch/Version.h"

namespace PackageKit {
namespace {

// Deltas that need no source are decoded whole when their result is at
// most this long; larger ones are read window by window only.
constexpr uint64_t kMaxDecodedInMemory = uint64_t(256) << 20;

// Eight zero-padded upper-case hexadecimal digits, the form used after ".!" in delta names; 0x1A2B
// gives "00001A2B".
std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Compares only strlen(prefix) characters at the start, so a text shorter than the prefix compares
// unequal.
bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

// Length of "M.mm" at `at` (digits, ".", digits), 0 when there is none.
size_t VersionLength(const std::string& name, size_t at) {
  // Example: at 4 in "CRC\1.02\CRC.CRC", p stops at the '.' (index 5), the minor digits run from 6
  // to 8, and 4 is returned, so substr(4, 4) is "1.02". No leading digit, no dot, or no digit
  // after the dot ("1.") all give 0.
  size_t p = at;
  while (p < name.size() && isdigit(static_cast<unsigned char>(name[p]))) ++p;
  if (p == at || p >= name.size() || name[p] != '.') return 0;
  size_t minor = ++p;
  while (p < name.size() && isdigit(static_cast<unsigned char>(name[p]))) ++p;
  return p == minor ? 0 : p - at;
}

// A relative path that stays inside the folder it is written to.
bool IsSafeRelative(const std::string& rel) {
  // Rejects empty and absolute names and anything with a colon, then splits on both separators and
  // rejects only a component that is exactly ".."; "..a" passes.
  if (rel.empty() || rel[0] == '\\' || rel[0] == '/' || rel.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find_first_of("\\/", start);
    if (end == std::string::npos) end = rel.size();
    // The compare alone also matches a shorter component that is a prefix of "..", so the length
    // test is needed as well.
    if (rel.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// The name without a ".#DIST" variant suffix.
std::string WithoutVariant(const std::string& name) {
  // A ".#" followed by a separator is part of a folder name and is kept; "DATA\A.PBO.#DE" gives
  // "DATA\A.PBO".
  size_t dot = name.rfind(".#");
  return dot != std::string::npos && name.find_first_of("\\/", dot) == std::string::npos ? name.substr(0, dot) : name;
}

// Result of CheckDelta: decoded and crc are set only for deltas that need no source and fit within
// kMaxDecodedInMemory; targetSize is the sum of all window target lengths.
struct DeltaCheck {
  bool ok = false;
  std::string error;
  uint64_t targetSize = 0;
  bool needsSource = false;
  bool decoded = false;
  uint32_t crc = 0;  // of the result, when decoded
};

// First pass reads only the window headers, with no source and a sink that is never written, to
// sum sizes and see whether any window copies from a source. A second decoder then decodes the
// whole delta, only when no source is needed and the result is small enough, to get the CRC of
// what it makes.
DeltaCheck CheckDelta(const PayloadBytes& bytes) {
  DeltaCheck check;
  Delta::MemorySource delta(bytes.data, bytes.size);
  Delta::MemorySink none;
  Delta::VcdiffDecoder reader(delta, nullptr, none);
  Delta::WindowInfo w;
  bool ok = reader.ReadHeader();
  while (ok && reader.NextWindow(&w)) {
    check.targetSize += w.targetLength;
    if (w.indicator & Delta::kVcdSource) check.needsSource = true;
  }
  // NextWindow returns false both at the end and on an error, so the error text decides which one
  // it was.
  if (!reader.ErrorText().empty()) {
    check.error = reader.ErrorText();
    return check;
  }
  check.ok = true;
  // Such deltas stay ok but undecoded, and the chained CRC check in CheckDeltaEntry is skipped for
  // them.
  if (check.needsSource || check.targetSize > kMaxDecodedInMemory) return check;
  Delta::MemorySource again(bytes.data, bytes.size);
  Delta::MemorySink out;
  Delta::VcdiffDecoder decoder(again, nullptr, out);
  if (!decoder.DecodeAll()) {
    check.ok = false;
    check.error = decoder.ErrorText();
    return check;
  }
  check.decoded = true;
  check.crc = Crc32(out.Bytes().data(), out.Bytes().size());
  return check;
}

// One use per patch: Run adds lines to the report it was given. The report and the old-version
// list are held by reference and must outlive it.
class Verifier {
 public:
  Verifier(const uint8_t* key, const uint8_t* modernKey, size_t modernKeySize, PatchReport& report,
           const std::vector<PatchVersionFolder>& old)
      : _key(key), _modernKey(modernKey), _modernKeySize(modernKeySize), _report(report), _old(old) {}
  // The keys of a patch program that carries none.
  const uint8_t* _builtInKey = PatchPublicKey();
  bool Run(const std::string& patch);

 private:
  void Plan(const std::string& line) { _report.plan.push_back(line); }
  void Problem(const std::string& line) { _report.problems.push_back(line); }
  bool CheckDescription();
  void ReadCrcLists();
  void CheckEntry(const std::string& name);
  // `chained`: a CRC-addressed delta, whose result must be the new file or
  // the start of another delta of the same file.
  void CheckDeltaEntry(const std::string& name, const std::string& rel, const std::string& what, bool chained);
  void CheckWholeFile(const std::string& name, const std::string& rel, const std::string& what, bool listed);
  // The new version's CRCs of a relative name; null when it is not listed.
  const std::vector<uint32_t>* NewCrcs(const std::string& rel) const;
  // Decodes the CRC-addressed deltas against the older versions' files.
  void DecodeAgainstOldVersions();

  const uint8_t* _key;
  const uint8_t* _modernKey;
  size_t _modernKeySize;
  PatchReport& _report;
  ModulePayload _payload;
  PatchDescription _d;
  // The description's version, as a number; it selects the CRC list that ReadCrcLists reads.
  int _patchNumber = 0;
  // Upper-case name -> CRCs, of the new version's list.
  std::map<std::string, std::vector<uint32_t>> _newCrcs;
  // Every resource name, filled before entries are checked so that a delta's result can be matched
  // against the name of another delta.
  std::set<std::string> _payloadNames;
  const std::vector<PatchVersionFolder>& _old;
  // Upper-case relative name -> the CRCs its deltas are addressed by.
  std::map<std::string, std::set<uint32_t>> _deltas;
};

// Problem returns void, so each "return Problem(...), false" records the problem and returns false
// through the comma operator.
bool Verifier::CheckDescription() {
  PayloadBytes cfg, sign;
  if (!FindPayloadResource(_payload, "VERSION.CFG", &cfg)) return Problem("no description (VERSION.CFG)"), false;
  if (!FindPayloadResource(_payload, "VERSION.CFG.SIGN", &sign))
    return Problem("no signature (VERSION.CFG.SIGN)"), false;
  // The program checks against the key it carries (else the one it was
  // built with); a key given to the check must fit too.
  PayloadBytes carried;
  const uint8_t* programKey = _builtInKey;
  if (FindPayloadResource(_payload, kPatchKeyResource, &carried)) {
    // The carried blob is used as a key only after its size is checked against the fixed blob
    // size.
    if (carried.size != Platform::kRsa1024PublicKeyBlobSize)
      return Problem(std::string(kPatchKeyResource) + ": a key blob has 148 bytes, not " +
                     std::to_string(carried.size)), false;
    programKey = carried.data;
  }
  // As the patch program: the first 128 bytes are the signature, and a
  // shorter one cannot match.
  auto check = [&](const uint8_t* key) {
    // A signature shorter than 128 bytes is reported as error 7 without calling the verifier.
    return sign.size >= 128 ? VerifyDescriptionSignature(cfg.data, cfg.size, key, sign.data) : 7;
  };
  int result = check(programKey);
  if (result != 0) return Problem("the signature does not match the description (error " + std::to_string(result) + ")"), false;
  // A given key is checked only after the program's own key passes, so a mismatch here means the
  // patch is signed for a different key.
  if (_key && check(_key) != 0)
    return Problem("the signature is valid for the key the program carries, not for the key given"), false;
  // The modern signature, likewise: required by a program that carries a
  // modern key (of its own file, else built in), and by a key given.
  PayloadBytes modern, carriedModern;
  const bool hasModern = FindPayloadResource(_payload, "VERSION.CFG.SIGN256", &modern);
  const uint8_t* programModern = PatchModernPublicKey();
  size_t programModernSize = PatchModernPublicKeySize();
  if (FindPayloadResource(_payload, kPatchModernKeyResource, &carriedModern)) {
    if (carriedModern.size != Platform::kRsa3072PublicKeyBlobSize)
      return Problem(std::string(kPatchModernKeyResource) + ": a modern key blob has 404 bytes, not " +
                     std::to_string(carriedModern.size)), false;
    programModern = carriedModern.data;
    programModernSize = carriedModern.size;
  }
  auto checkModern = [&](const uint8_t* key, size_t keySize) {
    // Missing the modern signature is a problem only when a check is actually required, since the
    // lambda runs only then.
    if (!hasModern) return Problem("no modern signature (VERSION.CFG.SIGN256)"), false;
    int r = VerifyModernDescriptionSignature(cfg.data, cfg.size, key, keySize, modern.data, modern.size);
    if (r != 0)
      return Problem("the modern signature does not match the description (error " + std::to_string(10 + r) + ")"),
             false;
    return true;
  };
  // A modern key is required only when one exists with a nonzero size, either carried in the
  // program or built in.
  const bool modernRequired = programModern && programModernSize;
  if (modernRequired && !checkModern(programModern, programModernSize)) return false;
  if (_modernKey && _modernKeySize && !checkModern(_modernKey, _modernKeySize)) return false;
  ParamFile file;
  // An unreadable description is recorded as a problem, but the check goes on with whatever the
  // parse produced.
  if (!ParsePatchDescription(cfg.data, cfg.size, &file)) Problem("the description cannot be read whole");
  _d = ReadPatchDescription(file);
  _patchNumber = ParseVersionNumber(_d.version.c_str());
  Plan(carried.size ? "signature: valid, for the key the program carries" : "signature: valid");
  if (modernRequired || (_modernKey && _modernKeySize)) Plan("modern signature: valid");
  else if (hasModern) Plan("modern signature: not checked (the program carries no modern key)");
  ManifestCheck manifest = CheckPayloadManifest(file, _payload);
  // Ok is added to the plan, a missing manifest is only a warning, and any other result is a
  // problem.
  if (manifest.result == ManifestResult::Ok) Plan("payload: " + DescribeManifestCheck(manifest));
  else if (manifest.result == ManifestResult::Absent) _report.warnings.push_back(DescribeManifestCheck(manifest));
  else Problem(DescribeManifestCheck(manifest));
  if (_d.isPatch)
    Plan("patch: \"" + _d.displayName + "\" to version " + _d.version + " (game folder from HKLM\\" + _d.configApp + ")");
  else
    Plan("add-on: \"" + _d.name + "\" for \"" + _d.displayName + "\" " + _d.version + " (game folder from HKLM\\" +
         _d.configApp + ")");
  return true;
}

// With no list for _patchNumber, _newCrcs stays empty, and every CRC check in CheckDeltaEntry and
// CheckWholeFile is then skipped. Names are upper-cased, and a name listed twice gets both sets of
// CRCs.
void Verifier::ReadCrcLists() {
  PayloadBytes bytes;
  if (!FindPayloadResource(_payload, CrcListResourceName(_patchNumber).c_str(), &bytes)) return;
  std::string text(reinterpret_cast<const char*>(bytes.data), bytes.size);
  for (const CrcListEntry& e : ParseCrcList(text.c_str(), "", nullptr, nullptr)) {
    std::string upper = UpperAscii(e.name.Data());
    std::vector<uint32_t>& crcs = _newCrcs[upper];
    for (int i = 0; i < e.crcs.Size(); ++i) crcs.push_back(e.crcs[i]);
  }
}

// The lookup is exact on the upper-case keys, so rel must already be in that case.
const std::vector<uint32_t>* Verifier::NewCrcs(const std::string& rel) const {
  auto found = _newCrcs.find(rel);
  return found == _newCrcs.end() ? nullptr : &found->second;
}

void Verifier::CheckDeltaEntry(const std::string& name, const std::string& rel, const std::string& what,
                               bool chained) {
  PayloadBytes bytes;
  // The result is not checked: names come from the payload's own list.
  FindPayloadResource(_payload, name.c_str(), &bytes);
  DeltaCheck check = CheckDelta(bytes);
  if (!check.ok) return Problem(name + ": not a delta that decodes (" + check.error + ")");
  const std::vector<uint32_t>* crcs = NewCrcs(rel);
  // A chained result passes when its CRC is in the new list, or when another delta of the same
  // file is addressed by that CRC, i.e. it is a middle step of a chain.
  if (chained && check.decoded && crcs && !crcs->empty()) {
    bool listed = _payloadNames.count("DFF\\" + rel + ".!" + Hex(check.crc)) > 0;
    for (uint32_t crc : *crcs) listed = listed || crc == check.crc;
    if (!listed) return Problem(name + ": makes a file with CRC " + Hex(check.crc) + ", not the new version's");
  }
  Plan("delta  " + rel + "  " + what + " (" + std::to_string(bytes.size) + " bytes, makes " +
       std::to_string(check.targetSize) + ")");
}

void Verifier::CheckWholeFile(const std::string& name, const std::string& rel, const std::string& what, bool listed) {
  PayloadBytes bytes;
  FindPayloadResource(_payload, name.c_str(), &bytes);
  const std::vector<uint32_t>* crcs = listed ? NewCrcs(WithoutVariant(rel)) : nullptr;
  if (crcs && !crcs->empty()) {
    uint32_t crc = Crc32(bytes.data, bytes.size);
    bool match = false;
    for (uint32_t c : *crcs) match = match || c == crc;
    if (!match) return Problem(name + ": CRC " + Hex(crc) + " differs from the new version's list");
  }
  Plan("file   " + rel + "  " + what + " (" + std::to_string(bytes.size) + " bytes)");
}

void Verifier::CheckEntry(const std::string& name) {
  if (IsDescriptionResource(name) || name == kPatchKeyResource || name == kPatchModernKeyResource) return;
  if (name == "XDELTA3.EXE") return Plan("tool   xdelta3 carried: deltas are applied by it");
  if (StartsWith(name, "CRC\\")) {
    size_t n = VersionLength(name, 4);
    if (!n || name.compare(4 + n, std::string::npos, "\\CRC.CRC") != 0) return Plan("unused " + name);
    PayloadBytes bytes;
    FindPayloadResource(_payload, name.c_str(), &bytes);
    std::string text(reinterpret_cast<const char*>(bytes.data), bytes.size);
    return Plan("crc    version " + name.substr(4, n) + ": " +
                std::to_string(ParseCrcList(text.c_str(), "", nullptr, nullptr).size()) + " files listed");
  }
  std::string rel, what;
  if (StartsWith(name, "DFF\\")) {
    rel = name.substr(4);
    size_t mark = rel.rfind(".!");
    // The name must end in ".!" plus exactly eight upper-case hexadecimal digits, so 10 characters
    // from the mark: "DFF\DATA\A.PBO.!0000ABCD" gives rel "DATA\A.PBO".
    if (mark == std::string::npos || rel.size() - mark != 10 ||
        rel.find_first_not_of("0123456789ABCDEF", mark + 2) != std::string::npos)
      return Problem(name + ": a delta name ends in .! and eight hexadecimal digits");
    what = "when its CRC is " + rel.substr(mark + 2);
    rel.resize(mark);
    if (!IsSafeRelative(rel)) return Problem(name + ": the name leaves the game folder");
    // The last eight characters of the name are the source CRC this delta is addressed by,
    // recorded for DecodeAgainstOldVersions.
    _deltas[rel].insert(uint32_t(strtoul(name.c_str() + name.size() - 8, nullptr, 16)));
    return CheckDeltaEntry(name, rel, what, true);
  }
  struct WholePrefix {
    const char* prefix;
    const char* what;
    bool listed;
  };
  // The listed flag decides whether CheckWholeFile compares the file with the new version's CRCs.
  static const WholePrefix kWhole[] = {{"ALL\\", "into every patched installation", true},
                                       {"ADD\\", "added to every installation", true},
                                       {"TMP\\", "for the commands, then removed", false}};
  for (const WholePrefix& w : kWhole) {
    if (!StartsWith(name, w.prefix)) continue;
    rel = name.substr(strlen(w.prefix));
    if (!IsSafeRelative(rel)) return Problem(name + ": the name leaves the game folder");
    return CheckWholeFile(name, rel, w.what, w.listed);
  }
  // "1.02\REL" is a whole file for installations at that version.
  size_t n = VersionLength(name, 0);
  if (n && n < name.size() && name[n] == '\\') {
    rel = name.substr(n + 1);
    if (!IsSafeRelative(rel)) return Problem(name + ": the name leaves the game folder");
    return CheckWholeFile(name, rel, "into installations at version " + name.substr(0, n), true);
  }
  // Version steps look like "1.00-1.02\BIN\A.DLL.UPD": n = 4, m = 4 from index 5, the '\' is at 9,
  // the remainder starts at n + 2 + m = 10, and it gives rel "BIN\A.DLL" and action ".UPD".
  size_t m = n && n < name.size() && name[n] == '-' ? VersionLength(name, n + 1) : 0;
  if (m && n + 1 + m < name.size() && name[n + 1 + m] == '\\') {
    rel = WithoutVariant(name.substr(n + 2 + m));
    size_t dot = rel.rfind('.');
    std::string action = dot == std::string::npos ? std::string() : rel.substr(dot);
    rel = dot == std::string::npos ? rel : rel.substr(0, dot);
    if (!IsSafeRelative(rel)) return Problem(name + ": the name leaves the game folder");
    const std::string step = "on the step " + name.substr(0, n + 1 + m);
    // Step deltas are not chained, so their result is not checked against the CRC list.
    if (action == ".UPD") return CheckDeltaEntry(name, rel, step, false);
    if (action == ".NEW") return CheckWholeFile(name, rel, "replaces it " + step, false);
    if (action == ".DEL" || action == ".DEL-SILENT") return Plan("delete " + rel + "  " + step);
    if (action == ".INI" || action == ".EQU") return Plan("keep   " + rel + "  " + step);
    return Problem(name + ": unknown action '" + action + "'");
  }
  Plan("unused " + name);
}

// Stops early when the payload cannot be opened or the description check fails; otherwise every
// entry is checked, and the result is true only when no problem was recorded.
bool Verifier::Run(const std::string& patch) {
  if (!_payload.Open(patch.c_str())) return Problem("cannot read its resources (not a PE or ELF program, or unreadable)"), false;
  if (!CheckDescription()) return false;
  ReadCrcLists();
  const std::vector<std::string> names = _payload.Names();
  _payloadNames.insert(names.begin(), names.end());
  for (const std::string& name : names) CheckEntry(name);
  if (!_old.empty()) DecodeAgainstOldVersions();
  return _report.problems.empty();
}

// A folder that cannot be walked ends all decoding, with a problem reported for that version.
void Verifier::DecodeAgainstOldVersions() {
  // Each version's files by upper-case name ("\" separators).
  std::vector<std::map<std::string, std::string>> folders;
  for (const PatchVersionFolder& v : _old) {
    FolderWalker walker;
    std::string error;
    if (!walker.Walk(v.folder, &error)) {
      Problem("--old " + v.version + ": " + error);
      return;
    }
    std::map<std::string, std::string>& files = folders.emplace_back();
    // Keys are upper-cased, so of two files differing only in case the last one walked wins.
    for (const WalkedFile& f : walker.Files()) files[UpperAscii(f.name)] = f.path;
  }
  size_t decoded = 0, unreached = 0;
  for (const auto& [rel, crcs] : _deltas) {
    // The contents this file can have on a player's machine: those of the
    // versions given (a version without it has an empty file), then what
    // each delta makes of them.
    std::map<uint32_t, std::string> contents;
    for (size_t i = 0; i < folders.size(); ++i) {
      auto at = folders[i].find(rel);
      std::string bytes;
      // A file missing from a version leaves bytes empty, so the CRC of empty content is added,
      // while a read failure skips that version.
      if (at != folders[i].end() && !Platform::ReadWholeFile(at->second.c_str(), &bytes)) {
        Problem("--old " + _old[i].version + ": " + at->second + ": cannot read");
        continue;
      }
      // emplace keeps the first content for a CRC, so identical files in several versions are
      // stored once.
      contents.emplace(Crc32(bytes.data(), bytes.size()), std::move(bytes));
    }
    std::set<uint32_t> pending = crcs;
    // Repeated passes: each decodes every pending delta whose source CRC is known and adds its
    // result, so a chain X to Y to Z resolves even when the delta from Y is visited before Y
    // exists. The loop stops when a pass decodes nothing or none are pending.
    for (bool progress = true; progress && !pending.empty();) {
      progress = false;
      for (auto it = pending.begin(); it != pending.end();) {
        auto source = contents.find(*it);
        if (source == contents.end()) {
          ++it;
          continue;
        }
        const std::string name = "DFF\\" + rel + ".!" + Hex(*it);
        PayloadBytes bytes;
        FindPayloadResource(_payload, name.c_str(), &bytes);
        Delta::MemorySource delta(bytes.data, bytes.size), from(source->second.data(), source->second.size());
        Delta::MemorySink out;
        Delta::VcdiffDecoder decoder(delta, &from, out);
        // A delta that fails to decode is still erased and counted as progress, so it is not
        // reported again as unreached.
        if (!decoder.DecodeAll()) {
          Problem(name + ": does not decode against that content (" + decoder.ErrorText() + ")");
        } else {
          const uint32_t crc = Crc32(out.Bytes().data(), out.Bytes().size());
          const std::vector<uint32_t>* wanted = NewCrcs(rel);
          // A result passes when it is in the new list or is the source CRC of another delta of
          // the same file.
          bool fits = crcs.count(crc) > 0;  // the start of the next delta
          if (wanted)
            for (uint32_t c : *wanted) fits = fits || c == crc;
          if (!fits) Problem(name + ": makes a file with CRC " + Hex(crc) + ", not the new version's");
          contents.emplace(crc, std::string(out.Bytes().begin(), out.Bytes().end()));
          ++decoded;
        }
        it = pending.erase(it);
        progress = true;
      }
    }
    // Whatever is left is addressed by a content that no given version has and no decoded delta
    // made.
    for (uint32_t crc : pending) {
      Plan("not decoded: DFF\\" + rel + ".!" + Hex(crc) + " (no version given has that content)");
      ++unreached;
    }
  }
  Plan("decoded " + std::to_string(decoded) + " deltas against the older versions given" +
       (unreached ? "; " + std::to_string(unreached) + " need a content none of them has" : std::string()));
}

}  // namespace

// The report is reset first. A null publicKey or an empty modern key leaves only the keys the
// program carries or was built with to check against.
bool VerifyPatch(const std::string& patch, const uint8_t* publicKey, PatchReport* report,
                 const std::vector<PatchVersionFolder>& oldVersions, const uint8_t* modernKey, size_t modernKeySize) {
  *report = PatchReport();
  Verifier verifier(publicKey, modernKey, modernKeySize, *report, oldVersions);
  return verifier.Run(patch);
}

}  // namespace PackageKit
