// The payload manifest of a patch description.
#include "El/Patch/Manifest.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>

#include "El/ParamFile/ParamClass.h"
#include "El/Patch/PatchDescription.h"
#include "El/QStream/QStream.h"
#include "Es/RString.h"
#include "Platform/Sync.h"

namespace {

// Hashed in pieces so a large entry is never handed to the system whole.
bool DigestOf(const PayloadBytes& bytes, uint8_t digest[Platform::kSha256Size]) {
  // Input is hashed in 1 MiB pieces, so 2.5 MiB goes as 1, 1 and 0.5 MiB. Empty bytes skip the
  // loop and give the digest of empty input.
  constexpr size_t kPiece = size_t(1) << 20;
  Platform::Sha256 hash;
  for (size_t at = 0; at < bytes.size; at += kPiece)
    hash.Update(bytes.data + at, bytes.size - at < kPiece ? bytes.size - at : kPiece);
  return hash.Final(digest);
}

}  // namespace

// Matches only upper-case names, so "version.cfg" must be upper-cased before it is compared.
bool IsDescriptionResource(const std::string& upperName) {
  return upperName == "VERSION.CFG" || upperName == "VERSION.CFG.SIGN" || upperName == "VERSION.CFG.SIGN256";
}

std::string ManifestLine(const ManifestEntry& entry) {
  static const char kDigits[] = "0123456789abcdef";
  std::string line;
  // Each digest byte becomes two lower-case hex digits, high nibble first. A space, the decimal
  // size, another space and the name follow.
  for (uint8_t b : entry.sha256) line += {kDigits[b >> 4], kDigits[b & 15]};
  line += " " + std::to_string(entry.size) + " " + entry.name;
  return line;
}

bool ParseManifestLine(const std::string& line, ManifestEntry* entry) {
  constexpr size_t kHex = 2 * Platform::kSha256Size;
  // The shortest acceptable line is the hex digits, a space, one size digit, a space and one name
  // character.
  if (line.size() < kHex + 4 || line[kHex] != ' ') return false;
  for (size_t i = 0; i < Platform::kSha256Size; ++i) {
    int hi = HexDigit(line[2 * i]), lo = HexDigit(line[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    entry->sha256[i] = uint8_t(hi << 4 | lo);
  }
  size_t at = kHex + 1, digits = at;
  uint64_t size = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    // Before each multiply, size must be at most (max - 9) / 10 so that size * 10 + 9 cannot
    // overflow; a longer number rejects the line.
    if (size > (UINT64_MAX - 9) / 10) return false;
    size = size * 10 + uint64_t(line[at++] - '0');
  }
  // Requires at least one digit, a space right after the digits and at least one character after
  // that space.
  if (at == digits || at + 1 >= line.size() || line[at] != ' ') return false;
  entry->size = size;
  entry->name = PayloadResourceName(line.c_str() + at + 1);
  return entry->name.size() == line.size() - at - 1;  // no NUL, at most 511 characters
}

bool AddPayloadManifest(const std::string& description, const std::vector<ManifestEntry>& entries,
                        std::string* withManifest, std::string* error) {
  ParamFile file;
  if (!ParsePatchDescription(description.data(), description.size(), &file)) {
    *error = "the description cannot be read";
    return false;
  }
  // An existing manifest is never extended or overwritten; the description is refused instead.
  if (file.FindEntry(kPayloadManifestClass)) {
    *error = std::string("the description already has a ") + kPayloadManifestClass + " class";
    return false;
  }
  ParamClass* list = file.AddClass(kPayloadManifestClass);
  if (!list) {
    *error = "cannot add the payload manifest to the description";
    return false;
  }
  for (size_t i = 0; i < entries.size(); ++i)
    list->Add(RStringB(("e" + std::to_string(i)).c_str()), ManifestLine(entries[i]).c_str());
  QOStrStream out;
  if (!file.SaveBin(out) || out.Fail()) {
    *error = "cannot write the description with its manifest";
    return false;
  }
  withManifest->assign(out.Str(), size_t(out.PCount()));
  return true;
}

// Any class or array entry, unreadable line, line naming a description file or duplicate name
// gives Malformed. `entries` may then still hold the lines read before it.
ManifestResult ReadPayloadManifest(ParamFile& description, std::vector<ManifestEntry>* entries) {
  entries->clear();
  ParamEntryPtr list = description.FindEntry(kPayloadManifestClass);
  if (!list) return ManifestResult::Absent;
  if (!list->IsClass()) return ManifestResult::Malformed;
  std::set<std::string> names;
  for (int i = 0; i < list->GetEntryCount(); ++i) {
    ParamEntryPtr line = list->GetEntry(i);
    ManifestEntry entry;
    if (!line || line->IsClass() || line->IsArray() || !ParseManifestLine(line->GetValue().Data(), &entry) ||
        IsDescriptionResource(entry.name) || !names.insert(entry.name).second)
      return ManifestResult::Malformed;
    entries->push_back(entry);
  }
  return ManifestResult::Ok;
}

namespace {

// The entries to hash, shared by the workers: each takes the next one.
struct DigestJobs {
  std::vector<const ManifestEntry*> entries;
  std::vector<PayloadBytes> bytes;
  std::vector<char> matches;
  std::atomic<size_t> next{0};

  static void Work(void* self) {
    DigestJobs& jobs = *static_cast<DigestJobs*>(self);
    // fetch_add hands each index to exactly one worker, and a worker exits once its index passes
    // the end. `matches` holds chars, one per index, so each worker writes only its own element.
    for (size_t i; (i = jobs.next.fetch_add(1)) < jobs.entries.size();) {
      uint8_t digest[Platform::kSha256Size];
      jobs.matches[i] = DigestOf(jobs.bytes[i], digest) &&
                        memcmp(digest, jobs.entries[i]->sha256, sizeof digest) == 0;
    }
  }
};

// Hashing is the whole cost of the check: a few threads share it.
constexpr size_t kDigestThreads = 4;

}  // namespace

ManifestCheck CheckPayloadManifest(ParamFile& description, const IPayload& payload) {
  ManifestCheck check;
  std::vector<ManifestEntry> entries;
  check.result = ReadPayloadManifest(description, &entries);
  if (check.result != ManifestResult::Ok) return check;
  std::set<std::string> listed;
  DigestJobs jobs;
  for (const ManifestEntry& entry : entries) {
    listed.insert(entry.name);
    PayloadBytes bytes;
    // Missing and wrong-size entries are caught here before any hashing, and the first one in
    // manifest order is returned.
    if (!payload.Find(entry.name, &bytes)) return {ManifestResult::Missing, entry.name};
    if (bytes.size != entry.size) return {ManifestResult::Differs, entry.name};
    // Points into `entries`, which is not resized after this loop, so the pointers stay valid
    // through the hashing.
    jobs.entries.push_back(&entry);
    jobs.bytes.push_back(bytes);
  }
  for (const std::string& name : payload.Names()) {
    const std::string upper = PayloadResourceName(name.c_str());
    // Every payload resource except the description files must appear in the manifest, compared
    // after PayloadResourceName.
    if (!IsDescriptionResource(upper) && !listed.count(upper)) return {ManifestResult::Unlisted, upper};
  }
  jobs.matches.assign(jobs.entries.size(), 0);
  Platform::Thread helpers[kDigestThreads - 1];
  for (Platform::Thread& t : helpers)
    if (jobs.entries.size() > 1) t.Start(&DigestJobs::Work, &jobs);
  DigestJobs::Work(&jobs);  // a helper that did not start leaves its share here
  for (Platform::Thread& t : helpers)
    if (t.Running()) t.Join();
  // Verdicts are read only after every thread has finished, in manifest order, so the reported
  // entry does not depend on thread timing.
  for (size_t i = 0; i < jobs.entries.size(); ++i)
    if (!jobs.matches[i]) return {ManifestResult::Differs, jobs.entries[i]->name};
  return check;
}

std::string DescribeManifestCheck(const ManifestCheck& check) {
  switch (check.result) {
    case ManifestResult::Ok: return "every payload entry matches the signed manifest";
    case ManifestResult::Absent: return "the description has no payload manifest: the payload is unsigned";
    case ManifestResult::Malformed: return "the payload manifest of the description does not read";
    case ManifestResult::Missing: return check.entry + ": listed in the manifest but not in the patch";
    case ManifestResult::Differs: return check.entry + ": differs from the manifest";
    case ManifestResult::Unlisted: return check.entry + ": not listed in the manifest";
  }
  // Reached only for a value outside the listed cases, which gets an empty description.
  return std::string();
}
