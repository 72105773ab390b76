// The patch builder and the patch check: what a built patch carries, that
// every older content follows its deltas to the new one, that the same
// inputs give the same bytes, and what either refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BinarizedConfig.h"
#include "El/Delta/VcdiffDecoder.h"
#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "Es/Crc32.h"
#include "Platform/Resource.h"
#include "ProgramImages.h"
#include "TempFolder.h"
#include "Tools/PackageKit/PatchBuilder.h"
#include "Tools/PackageKit/PatchSigner.h"
#include "Tools/PackageKit/PatchVerifier.h"
#include "Tools/PackageKit/ResourceWriter.h"
#include "El/Patch/Manifest.h"
#include "El/Patch/PatchDescription.h"
#include "El/Patch/Signature.h"
#include "Updrift/PatchProgram.h"
#include "Updrift/SystemMachine.h"
#include "Updrift/tests/FakeFrontEnd.h"

namespace {
#include "testkey/kTestModernPrivatePem.inc"
#include "testkey/kTestPrivatePem.inc"
#include "testkey/kTestPublicKey.inc"

using Files = std::map<std::string, std::string>;  // relative name ("/" separated) -> content

std::string Binarized(const std::string& text) { return BinarizedConfig(text, "description"); }

std::string Description(const char* version, bool isPatch = true) {
  return Binarized(std::string("configApp=\"Software\\\\Vendor\\\\Game\";displayName=\"Game\";version=\"") + version +
                   "\";isPatch=" + (isPatch ? "1" : "0") + ";");
}

std::string Hex(uint32_t crc) {
  char text[16];
  snprintf(text, sizeof text, "%08X", crc);
  return text;
}

// What the builder must list: every resource but the description and its
// signatures, in the program's resource order (here sorted by name).
std::vector<ManifestEntry> ManifestOf(const Files& resources) {
  std::vector<ManifestEntry> entries;
  for (const auto& [name, bytes] : resources) {
    if (IsDescriptionResource(name)) continue;
    ManifestEntry entry;
    entry.name = name;
    entry.size = bytes.size();
    Platform::Sha256Bytes(bytes.data(), bytes.size(), entry.sha256);
    entries.push_back(entry);
  }
  return entries;
}

class PatchBuilderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    WriteFile(Path("program"), program_images::MinimalElf());
  }
  std::string Version(const char* name, const Files& files) {
    const std::string folder = Path(name);
    for (const auto& [rel, content] : files) {
      std::string path = folder + "/" + rel;
      Platform::CreateFolders(path.substr(0, path.rfind('/')).c_str());
      WriteFile(path, content);
    }
    Platform::CreateFolders(folder.c_str());
    return folder;
  }
  PackageKit::PatchBuildInput Input(const std::string& output = "patch") {
    PackageKit::PatchBuildInput in;
    in.description = Description("1.02");
    in.privateKeyPem.assign(reinterpret_cast<const char*>(kTestPrivatePem), sizeof kTestPrivatePem);
    // The patch programs these tests build are built with the test keys,
    // the modern one too, so they require the modern signature.
    in.modernPrivateKeyPem.assign(reinterpret_cast<const char*>(kTestModernPrivatePem), sizeof kTestModernPrivatePem);
    in.program = Path("program");
    in.output = Path(output.c_str());
    return in;
  }
  bool Build(const PackageKit::PatchBuildInput& in, std::string* error = nullptr) {
    PackageKit::PatchBuildSummary summary;
    std::string why;
    bool ok = PackageKit::BuildPatch(in, &summary, &why);
    if (error) *error = why;
    return ok;
  }
  Files Resources(const std::string& program) {
    Platform::ResourceModule module;
    EXPECT_TRUE(module.Open(program.c_str()));
    Files out;
    for (const Platform::NamedResource& r : module.List())
      out[r.name] = std::string(reinterpret_cast<const char*>(r.bytes.data), r.bytes.size);
    return out;
  }
  // Follows the deltas of `name` from `content` as the patch program does.
  static std::string FollowChain(const Files& resources, const std::string& name, std::string content) {
    for (int step = 0; step < 10; ++step) {
      auto delta = resources.find("DFF\\" + name + ".!" + Hex(Crc32(content.data(), content.size())));
      if (delta == resources.end()) return content;
      Delta::MemorySource d(delta->second.data(), delta->second.size()), source(content.data(), content.size());
      Delta::MemorySink out;
      Delta::VcdiffDecoder decoder(d, &source, out);
      if (!decoder.DecodeAll()) return "<decode failed: " + decoder.ErrorText() + ">";
      content.assign(out.Bytes().begin(), out.Bytes().end());
    }
    return "<endless chain>";
  }
};

const Files kV100 = {{"bin/game.exe", "game 1.00"}, {"data/a.pak", RandomBytes(5000, 1)},
                     {"data/same.pak", "unchanged"}, {"data/back.pak", "first"}, {"data/gap.pak", "gap 1.00"},
                     {"data/gone.pak", "dropped in 1.02"}};
const Files kV101 = {{"bin/game.exe", "game 1.01"}, {"data/a.pak", RandomBytes(5000, 2)},
                     {"data/same.pak", "unchanged"}, {"data/back.pak", "second"}, {"data/late.pak", "late 1.01"}};
const Files kV102 = {{"bin/game.exe", "game 1.02"}, {"data/a.pak", RandomBytes(5000, 3)},
                     {"data/same.pak", "unchanged"}, {"data/back.pak", "first"},  {"data/late.pak", "late 1.02"},
                     {"data/new.pak", "brand new"},  {"data/empty.txt", ""},     {"data/gap.pak", "gap 1.02"}};

TEST_F(PatchBuilderTest, EveryOlderContentLeadsToTheNewOne) {
  auto in = Input();
  in.oldVersions = {{"1.01", Version("v101", kV101)}, {"1.00", Version("v100", kV100)}};
  in.newVersion = {"1.02", Version("v102", kV102)};
  std::string error;
  ASSERT_TRUE(Build(in, &error)) << error;
  Files res = Resources(in.output);

  const std::string& cfg = res["VERSION.CFG"];
  // The given description, with the manifest of every other resource added.
  std::string expected, manifestError;
  ASSERT_TRUE(AddPayloadManifest(in.description, ManifestOf(res), &expected, &manifestError)) << manifestError;
  ASSERT_EQ(cfg, expected);
  ParamFile parsed;
  ASSERT_TRUE(ParsePatchDescription(cfg.data(), cfg.size(), &parsed));
  MemoryPayload payload;
  for (const auto& [name, bytes] : res) payload.Add(name, bytes);
  EXPECT_EQ(CheckPayloadManifest(parsed, payload).result, ManifestResult::Ok);
  EXPECT_EQ(VerifyDescriptionSignature(cfg.data(), cfg.size(), kTestPublicKey,
                                       reinterpret_cast<const uint8_t*>(res["VERSION.CFG.SIGN"].data())),
            0);
  for (const Files* old : {&kV100, &kV101}) {
    for (const auto& [rel, content] : *old) {
      if (!kV102.count(rel)) continue;
      std::string name = rel;
      for (char& c : name) c = c == '/' ? '\\' : char(toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(FollowChain(res, name, content), kV102.at(rel)) << rel;
    }
  }
  // Missing in 1.00: the chain starts at an empty file.
  EXPECT_EQ(FollowChain(res, "DATA\\LATE.PAK", ""), "late 1.02");
  // Missing in 1.01 only: from nothing as well as from 1.00's content.
  EXPECT_EQ(FollowChain(res, "DATA\\GAP.PAK", ""), "gap 1.02");
  EXPECT_EQ(res.count("DFF\\DATA\\SAME.PAK.!" + Hex(Crc32("unchanged", 9))), 0u);
  // Back to its 1.00 content: only 1.01's content needs a delta.
  EXPECT_EQ(res.count("DFF\\DATA\\BACK.PAK.!" + Hex(Crc32("first", 5))), 0u);
  EXPECT_EQ(res["ALL\\DATA\\NEW.PAK"], "brand new");
  EXPECT_EQ(res.count("DFF\\DATA\\NEW.PAK.!00000000"), 0u);

  const std::string list = res["CRC\\1.02\\CRC.CRC"];
  char line[64];
  snprintf(line, sizeof line, "bin\\game.exe %08x\n", Crc32("game 1.02", 9));
  EXPECT_NE(list.find(line), std::string::npos) << list;
  EXPECT_NE(list.find("+data\\empty.txt 00000000\n"), std::string::npos) << list;
  snprintf(line, sizeof line, "bin\\game.exe %08x\n", Crc32("game 1.00", 9));
  EXPECT_NE(res["CRC\\1.00\\CRC.CRC"].find(line), std::string::npos);
  EXPECT_EQ(res.count("CRC\\1.01\\CRC.CRC"), 1u);
  // Gone in 1.02: removed on the step from 1.00, the only version that has it.
  EXPECT_EQ(res.count("1.00-1.02\\DATA\\GONE.PAK.DEL-SILENT"), 1u);
  EXPECT_EQ(res.count("1.01-1.02\\DATA\\GONE.PAK.DEL-SILENT"), 0u);

  PackageKit::PatchReport report;
  EXPECT_TRUE(PackageKit::VerifyPatch(in.output, kTestPublicKey, &report));
  EXPECT_TRUE(report.problems.empty()) << report.problems[0];
  EXPECT_EQ(report.plan[0], "signature: valid, for the key the program carries");
  EXPECT_EQ(res["PATCH.KEY"], std::string(reinterpret_cast<const char*>(kTestPublicKey), sizeof kTestPublicKey));
  // Against the older versions every delta decodes to the new content.
  EXPECT_TRUE(PackageKit::VerifyPatch(in.output, kTestPublicKey, &report, in.oldVersions));
  EXPECT_TRUE(report.problems.empty()) << report.problems[0];
  size_t deltas = 0;
  for (const auto& [name, bytes] : res) deltas += name.compare(0, 4, "DFF\\") == 0;
  EXPECT_EQ(report.plan.back(), "decoded " + std::to_string(deltas) + " deltas against the older versions given");
}

TEST_F(PatchBuilderTest, SameInputsGiveTheSameBytes) {
  auto in = Input("first");
  in.oldVersions = {{"1.00", Version("v100", kV100)}};
  in.newVersion = {"1.02", Version("v102", kV102)};
  ASSERT_TRUE(Build(in));
  Platform::SetModificationTime((in.newVersion.folder + "/data/new.pak").c_str(), 86400);
  auto again = in;
  again.output = Path("second");
  ASSERT_TRUE(Build(again));
  EXPECT_EQ(ReadFile(in.output), ReadFile(again.output));
}

TEST_F(PatchBuilderTest, DeltasMadeOnSeveralThreadsGiveTheSameBytes) {
  // Files of very different sizes, so that the threads finish out of order
  // and the largest one runs alone.
  Files old, now;
  for (int i = 0; i < 12; ++i) {
    std::string name = "data/f" + std::to_string(i) + ".pak";
    std::string content = RandomBytes(size_t(1000) << (i % 6 * 2), uint32_t(10 + i));
    old[name] = content;
    content[content.size() / 2] ^= 0x55;
    now[name] = content + "more " + std::to_string(i);
  }
  auto one = Input("one");
  one.oldVersions = {{"1.00", Version("v100", old)}};
  one.newVersion = {"1.02", Version("v102", now)};
  one.threads = 1;
  auto four = one;
  four.output = Path("four");
  four.threads = 4;
  std::string error;
  ASSERT_TRUE(Build(one, &error)) << error;
  ASSERT_TRUE(Build(four, &error)) << error;
  EXPECT_EQ(ReadFile(one.output), ReadFile(four.output));
  Files res = Resources(four.output);
  for (const auto& [rel, content] : old) {
    std::string name = rel;
    for (char& c : name) c = c == '/' ? '\\' : char(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(FollowChain(res, name, content) == now.at(rel)) << rel;
  }
}

TEST_F(PatchBuilderTest, NewFilesTravelAsDeltasFromNothingWhenThatIsSmaller) {
  std::string text;
  for (int i = 0; text.size() < 60000; ++i) text += "{\"id\": " + std::to_string(i % 50) + ", \"name\": \"unit\"},\n";
  const std::string noise = RandomBytes(20000, 4);
  Files now = kV102;
  now["data/units.json"] = text;
  now["data/noise.bin"] = noise;
  auto in = Input();
  in.oldVersions = {{"1.00", Version("v100", kV100)}};
  in.newVersion = {"1.02", Version("v102", now)};
  std::string error;
  ASSERT_TRUE(Build(in, &error)) << error;
  Files res = Resources(in.output);
  EXPECT_EQ(res.count("ALL\\DATA\\UNITS.JSON"), 0u);
  ASSERT_EQ(res.count("DFF\\DATA\\UNITS.JSON.!00000000"), 1u);
  EXPECT_LT(res["DFF\\DATA\\UNITS.JSON.!00000000"].size(), text.size() / 4);
  EXPECT_TRUE(FollowChain(res, "DATA\\UNITS.JSON", "") == text);
  // What does not compress, and what is too small to, stays whole.
  EXPECT_TRUE(res["ALL\\DATA\\NOISE.BIN"] == noise);
  EXPECT_EQ(res.count("DFF\\DATA\\NOISE.BIN.!00000000"), 0u);
  EXPECT_EQ(res["ALL\\DATA\\NEW.PAK"], "brand new");
  PackageKit::PatchReport report;
  EXPECT_TRUE(PackageKit::VerifyPatch(in.output, kTestPublicKey, &report));
  EXPECT_TRUE(report.problems.empty()) << report.problems[0];
}

// Patches compress their delta sections with zlib unless asked not to;
// either way every delta leads to the new content.
TEST_F(PatchBuilderTest, DeltaSectionsAreZlibCompressedUnlessAskedNot) {
  auto edited = [](std::string text) {
    for (size_t at = 1000; at + 40 < text.size(); at += 1500) text.replace(at, 12, "a new phrase");
    return text;
  };
  const Files v100 = {{"data/text.pak", WordText(60000, 7)}};
  const Files v102 = {{"data/text.pak", edited(WordText(60000, 7))}};
  const std::string name = "DFF\\DATA\\TEXT.PAK.!" + Hex(Crc32(v100.at("data/text.pak").data(), 60000));
  size_t sizes[2] = {};
  for (bool zlib : {true, false}) {
    auto in = Input(zlib ? "zlib" : "plain");
    if (!zlib) in.zlibSections = false;
    in.oldVersions = {{"1.00", Version("v100", v100)}};
    in.newVersion = {"1.02", Version("v102", v102)};
    std::string error;
    ASSERT_TRUE(Build(in, &error)) << error;
    Files res = Resources(in.output);
    ASSERT_EQ(res.count(name), 1u);
    const std::string& delta = res[name];
    ASSERT_GT(delta.size(), 6u);
    EXPECT_EQ((delta[4] & Delta::kVcdDecompress) != 0, zlib);  // the header names the compressor
    if (zlib) {
      EXPECT_EQ(uint8_t(delta[5]), Delta::kSecondaryZlib);
    }
    EXPECT_TRUE(FollowChain(res, "DATA\\TEXT.PAK", v100.at("data/text.pak")) == v102.at("data/text.pak")) << zlib;
    PackageKit::PatchReport report;
    EXPECT_TRUE(PackageKit::VerifyPatch(in.output, kTestPublicKey, &report, in.oldVersions)) << report.problems[0];
    sizes[zlib ? 0 : 1] = delta.size();
  }
  EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(PatchBuilderTest, AnAddOnCarriesWholeFilesToAdd) {
  auto in = Input();
  in.description = Description("1.00", false);
  in.newVersion = {"1.00", Version("addon", {{"maps/m.pak", "map"}})};
  ASSERT_TRUE(Build(in));
  EXPECT_EQ(Resources(in.output)["ADD\\MAPS\\M.PAK"], "map");
}

TEST_F(PatchBuilderTest, RefusesWhatCannotMakeAWorkingPatch) {
  const std::string v100 = Version("v100", kV100), v102 = Version("v102", kV102);
  WriteFile(Path("windows.exe"), program_images::MinimalPe());
  auto patched = Input("patched");
  patched.newVersion = {"1.02", v102};
  ASSERT_TRUE(Build(patched));
  struct Case {
    const char* what;
    void (*change)(PackageKit::PatchBuildInput&, const std::string& dir);
    const char* error;
  };
  const Case cases[] = {
      {"description of another version", [](auto& in, auto&) { in.description = Description("1.03"); },
       "is not the new version"},
      {"old not older", [](auto& in, auto&) { in.oldVersions[0].version = "1.02"; }, "is not older"},
      {"version twice", [](auto& in, auto&) { in.oldVersions.push_back(in.oldVersions[0]); }, "given twice"},
      {"no folder", [](auto& in, auto& dir) { in.oldVersions[0].folder = dir + "/none"; }, "no such folder"},
      {"not a version", [](auto& in, auto&) { in.oldVersions[0].version = "x"; }, "is not a version"},
      {"program already a patch", [](auto& in, auto& dir) { in.program = dir + "/patched"; }, "already carries"},
      {"tool of the other system", [](auto& in, auto& dir) { in.xdelta3 = dir + "/windows.exe"; },
       "cannot run beside the Linux"},
      {"bad key", [](auto& in, auto&) { in.privateKeyPem = "no key"; }, "PEM"},
  };
  for (const Case& c : cases) {
    auto in = Input("out");
    in.oldVersions = {{"1.00", v100}};
    in.newVersion = {"1.02", v102};
    c.change(in, _dir);
    std::string error;
    EXPECT_FALSE(Build(in, &error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(Platform::FileExists(in.output.c_str())) << c.what;
  }
}

// A file of a version that cannot be read has no CRC to list: the build
// fails naming it instead of listing a wrong one.
TEST_F(PatchBuilderTest, AFileThatCannotBeReadFailsTheBuild) {
  static Platform::FileFunctions table;
  table = Platform::SystemFileFunctions();
  static Platform::FileHandle held = Platform::InvalidFile;
  table.OpenRead = [](const char* path) {
    Platform::FileHandle h = Platform::SystemFileFunctions().OpenRead(path);
    if (std::string(path).find("gap.pak") != std::string::npos) held = h;
    return h;
  };
  table.Read = [](Platform::FileHandle h, void* data, size_t size) {
    if (h == held) {
      Platform::SetLastError(Platform::ErrReadFault);
      return int64_t(-1);
    }
    return Platform::SystemFileFunctions().Read(h, data, size);
  };
  auto in = Input("out");
  in.oldVersions = {{"1.00", Version("v100", kV100)}};
  in.newVersion = {"1.02", Version("v102", kV102)};
  Platform::SetFileFunctions(&table);
  std::string error;
  const bool built = Build(in, &error);
  Platform::SetFileFunctions(nullptr);
  EXPECT_FALSE(built);
  EXPECT_NE(error.find("gap.pak: cannot read"), std::string::npos) << error;
  EXPECT_FALSE(Platform::FileExists(in.output.c_str()));
}

TEST_F(PatchBuilderTest, VerifyFindsWhatWouldFail) {
  auto in = Input();
  in.oldVersions = {{"1.00", Version("v100", kV100)}};
  in.newVersion = {"1.02", Version("v102", kV102)};
  ASSERT_TRUE(Build(in));
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    const char* problem;
  };
  const Case cases[] = {
      {"whole file changed", "ALL\\DATA\\NEW.PAK", "brand old", "differs from the new version's list"},
      {"delta damaged", "DFF\\DATA\\A.PAK.!00000000", "not a delta", "not a delta that decodes"},
      {"delta name without CRC", "DFF\\DATA\\X.PAK", "", "eight hexadecimal digits"},
      {"name leaving the folder", "ALL\\..\\..\\EVIL.DLL", "x", "leaves the game folder"},
      {"drive letter", "ADD\\C:\\EVIL.DLL", "x", "leaves the game folder"},
      {"description changed", "VERSION.CFG", Description("1.03"), "signature does not match"},
      {"unknown action", "1.00-1.02\\DATA\\A.PAK.ZIP", "x", "unknown action"},
  };
  for (const Case& c : cases) {
    const std::string copy = Path("copy");
    WriteFile(copy, ReadFile(in.output));
    PackageKit::ResourceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(copy, &error) && writer.AddData(c.name, c.bytes, &error) && writer.Write(copy, &error))
        << error;
    PackageKit::PatchReport report;
    EXPECT_FALSE(PackageKit::VerifyPatch(copy, kTestPublicKey, &report)) << c.what;
    ASSERT_FALSE(report.problems.empty()) << c.what;
    // The manifest speaks first; the entry's own fault is still told.
    std::string all;
    for (const std::string& p : report.problems) all += p + "\n";
    EXPECT_NE(all.find(c.problem), std::string::npos) << c.what << ": " << all;
    if (std::string(c.name) != "VERSION.CFG") {
      EXPECT_NE(report.problems[0].find(std::string(c.name) + ": "), std::string::npos) << c.what << ": " << all;
    }
  }
}

// A delta that reads through but does not make the new file passes the
// plain check; decoded against the older versions it fails, as it would
// on a player's machine. A signature with a byte more is read as the patch
// program reads it.
TEST_F(PatchBuilderTest, VerifyWithTheOlderVersionsDecodesEveryDelta) {
  // Changed in the middle: their deltas copy from the older content.
  auto edited = [](std::string text) { return text.replace(9000, 20, "changed in the middle"); };
  const Files v100 = {{"data/big.pak", WordText(20000, 1)}, {"data/other.pak", WordText(20000, 2)}};
  const Files v102 = {{"data/big.pak", edited(WordText(20000, 1))}, {"data/other.pak", edited(WordText(20000, 2))}};
  auto in = Input();
  in.oldVersions = {{"1.00", Version("v100", v100)}};
  in.newVersion = {"1.02", Version("v102", v102)};
  ASSERT_TRUE(Build(in));
  Files res = Resources(in.output);
  const std::string big = "DFF\\DATA\\BIG.PAK.!" + Hex(Crc32(v100.at("data/big.pak").data(), 20000));
  const std::string other = "DFF\\DATA\\OTHER.PAK.!" + Hex(Crc32(v100.at("data/other.pak").data(), 20000));
  ASSERT_EQ(1u, res.count(big));
  ASSERT_EQ(1u, res.count(other));
  ASSERT_LT(res[big].size(), 10000u);  // it copies from its source
  PackageKit::PatchReport report;
  EXPECT_TRUE(PackageKit::VerifyPatch(in.output, kTestPublicKey, &report, in.oldVersions)) << report.problems[0];
  EXPECT_EQ(report.plan.back(), "decoded 2 deltas against the older versions given");
  struct Case {
    const char* what;
    std::string name, bytes;
    const char* problem;  // with the older versions; null: none
  } cases[] = {
      {"another file's delta", big, res[other], "DATA\\BIG.PAK"},
      {"a delta that makes something else", other, res[big], "DATA\\OTHER.PAK"},
      {"a signature with a byte more", "VERSION.CFG.SIGN", res["VERSION.CFG.SIGN"] + "x", nullptr},
  };
  for (const Case& c : cases) {
    const std::string copy = Path("copy");
    WriteFile(copy, ReadFile(in.output));
    PackageKit::ResourceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(copy, &error) && writer.AddData(c.name, c.bytes, &error) && writer.Write(copy, &error))
        << error;
    PackageKit::PatchReport report;
    // A swapped delta reads through, but differs from the signed manifest.
    EXPECT_EQ(c.problem == nullptr, PackageKit::VerifyPatch(copy, kTestPublicKey, &report)) << c.what;
    EXPECT_EQ(c.problem == nullptr, PackageKit::VerifyPatch(copy, kTestPublicKey, &report, in.oldVersions))
        << c.what;
    if (!c.problem) continue;
    // With the older versions its result is checked too, and fails.
    std::string all;
    bool manifest = false, decoded = false;
    for (const std::string& problem : report.problems) {
      all += problem + "\n";
      const bool aboutManifest = problem.find("differs from the manifest") != std::string::npos;
      manifest |= aboutManifest;
      decoded |= !aboutManifest && problem.find(c.problem) != std::string::npos;
    }
    EXPECT_TRUE(manifest) << c.what << ": " << all;
    EXPECT_TRUE(decoded) << c.what << ": " << all;
  }
}

// A game maker's own key: the patch carries its public half, and the
// check (like the patch program) takes the key the patch carries.
TEST_F(PatchBuilderTest, APatchCarriesTheKeyItIsSignedWith) {
  std::string pem, error;
  std::vector<uint8_t> blob;
  ASSERT_TRUE(MakePatchKeyPair(&pem, &blob, &error)) << error;
  auto in = Input();
  in.privateKeyPem = pem;
  in.oldVersions = {{"1.00", Version("v100", kV100)}};
  in.newVersion = {"1.02", Version("v102", kV102)};
  ASSERT_TRUE(Build(in, &error)) << error;
  Files res = Resources(in.output);
  EXPECT_EQ(std::string(blob.begin(), blob.end()), res["PATCH.KEY"]);
  PackageKit::PatchReport report;
  EXPECT_TRUE(PackageKit::VerifyPatch(in.output, nullptr, &report)) << report.problems[0];
  EXPECT_TRUE(PackageKit::VerifyPatch(in.output, blob.data(), &report)) << report.problems[0];
  // A key given to the check that is not the patch's.
  EXPECT_FALSE(PackageKit::VerifyPatch(in.output, kTestPublicKey, &report));
  ASSERT_FALSE(report.problems.empty());
  EXPECT_NE(std::string::npos, report.problems[0].find("not for the key given")) << report.problems[0];
  // Another key put into the program: the signature no longer fits it.
  const std::string copy = Path("copy");
  WriteFile(copy, ReadFile(in.output));
  PackageKit::ResourceWriter writer;
  ASSERT_TRUE(writer.Open(copy, &error) &&
              writer.AddData("PATCH.KEY", std::string(reinterpret_cast<const char*>(kTestPublicKey), 148), &error) &&
              writer.Write(copy, &error))
      << error;
  EXPECT_FALSE(PackageKit::VerifyPatch(copy, nullptr, &report));
  ASSERT_FALSE(report.problems.empty());
  EXPECT_NE(std::string::npos, report.problems[0].find("does not match")) << report.problems[0];
}

// The patch program takes its key from its own file, never from a payload
// named on its command line: this test program carries no key, so only
// patches signed for the key it was built with get past the signature.
TEST_F(PatchBuilderTest, AKeyInAPayloadNamedOnTheCommandLineIsNotTrusted) {
  std::string pem, error;
  std::vector<uint8_t> blob;
  ASSERT_TRUE(MakePatchKeyPair(&pem, &blob, &error)) << error;
  for (bool ownKey : {true, false}) {
    auto in = Input(ownKey ? "own" : "test");
    if (ownKey) in.privateKeyPem = pem;
    in.oldVersions = {{"1.00", Version("v100", kV100)}};
    in.newVersion = {"1.02", Version("v102", kV102)};
    ASSERT_TRUE(Build(in, &error)) << error;
    FakeFrontEnd frontEnd;
    SystemPatchMachine machine;
    PatchProgramInput run;
    run.commandLine = in.output;
    run.view = &frontEnd;
    run.dialogs = &frontEnd;
    run.machine = &machine;
    EXPECT_NE(0, RunPatchProgram(run));  // no game to patch either way
    std::string boxes;
    for (const std::string& box : frontEnd.boxes) boxes += box + "\n";
    EXPECT_EQ(ownKey, boxes.find("Patch file is corrupted, error 7") != std::string::npos) << boxes;
  }
}

}  // namespace
