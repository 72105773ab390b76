// The payload manifest: a description gains it without losing its keys,
// every line reads back, and a payload that differs from it in any way is
// told apart by entry; lines that do not read make the manifest unusable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BinarizedConfig.h"
#include "El/ParamFile/ParamClass.h"
#include "El/Patch/Manifest.h"
#include "El/Patch/PatchDescription.h"
#include "El/QStream/QStream.h"

namespace {

std::string Binarized(const std::string& text) { return BinarizedConfig(text, "description"); }

// Holds the four required root keys, so reading it raises no reports.
const std::string kDescription = Binarized("configApp=\"Software\\Game\";displayName=\"Game\";version=\"1.02\";isPatch=1;");

// The entry the builder would write for these bytes: the name as given, their count and their
// SHA-256.
ManifestEntry EntryOf(const std::string& name, const std::string& bytes) {
  ManifestEntry entry;
  entry.name = name;
  entry.size = bytes.size();
  Platform::Sha256Bytes(bytes.data(), bytes.size(), entry.sha256);
  return entry;
}

// A payload as the builder leaves it, with `change` applied afterwards.
ManifestCheck Check(void (*change)(MemoryPayload& payload, std::vector<std::pair<std::string, std::string>>& entries)) {
  // A CRC list, two deltas of one file and a whole new file; the manifest is made from these
  // before `change` runs, so any edit makes the payload differ from what was signed.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"CRC\\1.02\\CRC.CRC", "bin\\game.exe 1234abcd\n"},
      {"DFF\\BIN\\GAME.EXE.!00000001", "delta one"},
      {"DFF\\BIN\\GAME.EXE.!00000002", "delta two"},
      {"ALL\\DATA\\NEW.PAK", "new file"},
  };
  std::vector<ManifestEntry> manifest;
  for (const auto& [name, bytes] : entries) manifest.push_back(EntryOf(name, bytes));
  std::string description, error;
  EXPECT_TRUE(AddPayloadManifest(kDescription, manifest, &description, &error)) << error;
  MemoryPayload payload;
  // The description and its signature go in first and are never listed, so the check must not
  // count them as unlisted.
  payload.Add("VERSION.CFG", description);
  payload.Add("VERSION.CFG.SIGN", std::string(128, 's'));
  // `change` runs before the entries are added, so it can edit or drop their bytes, and whatever
  // it adds to the payload comes ahead of them.
  if (change) change(payload, entries);
  for (const auto& [name, bytes] : entries) payload.Add(name, bytes);
  ParamFile file;
  // The manifest is read from the description that was returned, not from the payload's copy of
  // it.
  EXPECT_TRUE(ParsePatchDescription(description.data(), description.size(), &file));
  return CheckPayloadManifest(file, payload);
}

TEST(Manifest, KeepsTheDescriptionsKeys) {
  std::string description, error;
  ASSERT_TRUE(AddPayloadManifest(kDescription, {EntryOf("ALL\\A.TXT", "a")}, &description, &error)) << error;
  ParamFile file;
  ASSERT_TRUE(ParsePatchDescription(description.data(), description.size(), &file));
  PatchDescription d = ReadPatchDescription(file);
  EXPECT_EQ(d.configApp, "Software\\Game");
  EXPECT_EQ(d.version, "1.02");
  EXPECT_TRUE(d.isPatch);
  std::vector<ManifestEntry> entries;
  ASSERT_EQ(ReadPayloadManifest(file, &entries), ManifestResult::Ok);
  ASSERT_EQ(entries.size(), 1u);
  // Comparing the lines shows the entry read back equals the one written, digest and size
  // included.
  EXPECT_EQ(ManifestLine(entries[0]), ManifestLine(EntryOf("ALL\\A.TXT", "a")));
  // Signed once: a second manifest is refused rather than stacked.
  std::string again;
  EXPECT_FALSE(AddPayloadManifest(description, entries, &again, &error));
}

TEST(Manifest, EveryChangeOfThePayloadIsNamed) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Each case expects the first fault the check names: when the deltas are swapped both differ,
  // but the first one in manifest order is reported.
  struct Case {
    const char* what;
    void (*change)(MemoryPayload&, Entries&);
    ManifestResult result;
    const char* entry;
  } const cases[] = {
      {"genuine", nullptr, ManifestResult::Ok, ""},
      {"entry replaced", [](MemoryPayload&, Entries& e) { e[3].second = "#!/bin/sh\n"; }, ManifestResult::Differs,
       "ALL\\DATA\\NEW.PAK"},
      {"same size, other bytes", [](MemoryPayload&, Entries& e) { e[3].second = "new filE"; },
       ManifestResult::Differs, "ALL\\DATA\\NEW.PAK"},
      {"entry added", [](MemoryPayload& p, Entries&) { p.Add("ALL\\BIN\\EVIL.DLL", "x"); },
       ManifestResult::Unlisted, "ALL\\BIN\\EVIL.DLL"},
      {"entry removed", [](MemoryPayload&, Entries& e) { e.erase(e.begin() + 3); }, ManifestResult::Missing,
       "ALL\\DATA\\NEW.PAK"},
      {"deltas swapped", [](MemoryPayload&, Entries& e) { std::swap(e[1].second, e[2].second); },
       ManifestResult::Differs, "DFF\\BIN\\GAME.EXE.!00000001"},
      {"CRC list replaced", [](MemoryPayload&, Entries& e) { e[0].second = "bin\\game.exe 00000000\n"; },
       ManifestResult::Differs, "CRC\\1.02\\CRC.CRC"},
      {"a modern signature is no payload", [](MemoryPayload& p, Entries&) { p.Add("VERSION.CFG.SIGN256", "s"); },
       ManifestResult::Ok, ""},
  };
  for (const Case& c : cases) {
    ManifestCheck check = Check(c.change);
    EXPECT_EQ(check.result, c.result) << c.what << ": " << DescribeManifestCheck(check);
    EXPECT_EQ(check.entry, c.entry) << c.what;
  }
}

// kDescription has no manifest class, so the result is Absent whatever the payload holds.
TEST(Manifest, WithoutOneThePayloadIsUnsigned) {
  ParamFile file;
  ASSERT_TRUE(ParsePatchDescription(kDescription.data(), kDescription.size(), &file));
  MemoryPayload payload;
  payload.Add("ALL\\A.TXT", "anything");
  EXPECT_EQ(CheckPayloadManifest(file, payload).result, ManifestResult::Absent);
}

TEST(Manifest, LinesThatDoNotReadMakeItMalformed) {
  // A digest of the right length and digits, so each case carries only its own fault; the names
  // listed twice differ only in case, and the overflowing size does not fit in 64 bits.
  const std::string digest(64, 'a');
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"short digest", "class PayloadManifest { e0=\"abc 1 ALL\\\\A\"; };"},
      {"not hexadecimal", "class PayloadManifest { e0=\"" + std::string(63, 'a') + "g 1 ALL\\\\A\"; };"},
      {"no size", "class PayloadManifest { e0=\"" + digest + " ALL\\\\A\"; };"},
      {"no name", "class PayloadManifest { e0=\"" + digest + " 1 \"; };"},
      {"size overflows", "class PayloadManifest { e0=\"" + digest + " 99999999999999999999999 ALL\\\\A\"; };"},
      {"listed twice", "class PayloadManifest { e0=\"" + digest + " 1 ALL\\\\A\"; e1=\"" + digest + " 1 all\\\\a\"; };"},
      {"lists the description", "class PayloadManifest { e0=\"" + digest + " 1 VERSION.CFG\"; };"},
      {"not a class", "PayloadManifest=\"" + digest + " 1 ALL\\\\A\";"},
      {"a number", "class PayloadManifest { e0=1; };"},
  };
  for (const Case& c : cases) {
    const std::string bin = Binarized(c.text);
    ParamFile file;
    // Every text binarizes and parses; only the manifest reading refuses it.
    ASSERT_TRUE(ParsePatchDescription(bin.data(), bin.size(), &file)) << c.what;
    std::vector<ManifestEntry> entries;
    EXPECT_EQ(ReadPayloadManifest(file, &entries), ManifestResult::Malformed) << c.what;
  }
}

}  // namespace
