// Resources written into programs and read back by every reader: the
// system's (Windows), the portable one, the engine's bank reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "El/QStream/FileBuffer.h"
#include "El/QStream/QFBank.h"
#include "Platform/Resource.h"
#include "Platform/ResourceElf.h"
#include "Platform/ResourcePe.h"
#include "Platform/ResourceVersion.h"
#include "ProgramImages.h"
#include "TempFolder.h"
#include "Tools/PackageKit/ResourceWriter.h"

using PackageKit::ResourceWriter;
using Platform::ResourceModule;

namespace {

using program_images::Kind;
using program_images::kKinds;
using program_images::Text;

// The resources become name/text pairs in the order List returns them, so a single EXPECT_EQ
// compares names, contents and order together.
std::vector<std::pair<std::string, std::string>> Listing(const ResourceModule& module) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Platform::NamedResource& r : module.List()) out.push_back({r.name, Text(r.bytes)});
  return out;
}

class ResourceWriterTest : public TempFolderTest {
 protected:
  // Each call writes a fresh copy of the kind's image under its name in the temp folder, so every
  // test starts from an unchanged program.
  std::string Program(const Kind& kind) {
    std::string path = Path(kind.name);
    WriteFile(path, kind.image());
    return path;
  }

  // Opens `program`, applies `change`, writes it back; the error otherwise.
  template <typename Change>
  std::string Rewrite(const std::string& program, Change change) {
    ResourceWriter writer;
    std::string error;
    // The && chain short-circuits: Write runs only when Open and the change both succeeded, so a
    // failed change never touches the file.
    if (writer.Open(program, &error) && change(writer, &error) && writer.Write(program, &error)) return "";
    // "<no message>" keeps a failure that left error empty from reading as the empty string that
    // means success.
    return error.empty() ? "<no message>" : error;
  }
};

TEST_F(ResourceWriterTest, EveryReaderSeesTheSameResourcesInModuleOrder) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::string program = Program(kind);
    // A 300000-byte random payload is written to disk so that AddFile, unlike AddData, has to take
    // its bytes from a file.
    std::string big = RandomBytes(300000, 7);
    WriteFile(Path("big.bin"), big);
    // Names are added in mixed case and in no particular order; the readers must report them
    // upper-cased and sorted, as want spells out.
    ASSERT_EQ("", Rewrite(program, [&](ResourceWriter& w, std::string* e) {
                return w.AddData("version.cfg", "cfg", e) && w.AddData("dff\\data\\x.pak.!00000000", "delta", e) &&
                       w.AddFile("Big", Path("big.bin"), e) && w.AddData("a_b", "under", e) &&
                       w.AddData("\xc3\xa4pfel", "umlaut", e) && w.AddData("EMPTY", "", e);
              }));
    // Upper-case UTF-16 order: "_" (5F) sorts after letters, "Ä" (C4) last.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"A_B", "under"}, {"BIG", big}, {"DFF\\DATA\\X.PAK.!00000000", "delta"}, {"EMPTY", ""},
        {"VERSION.CFG", "cfg"}, {"\xc3\x84PFEL", "umlaut"}};
    // Both readers run on every kind and must give identical listings.
    for (ResourceModule::Reader reader : {ResourceModule::Reader::System, ResourceModule::Reader::Portable}) {
      ResourceModule module;
      ASSERT_TRUE(module.Open(program.c_str(), reader));
      // Windows reads its own kind of program itself; everything else is portable.
      bool windows = Platform::Separator() == '\\';
      // ReadBySystem may be true only on Windows, for a kind whose name starts with 'p' (the PE
      // images, as the probe below also treats them), and only when the System reader was asked
      // for. Every other combination must use the portable reader.
      EXPECT_EQ(windows && kind.name[0] == 'p' && reader == ResourceModule::Reader::System, module.ReadBySystem());
      EXPECT_EQ(want, Listing(module));
      Platform::ByteRange bytes;
      // The lookup ignores case: "Dff\\Data\\X.pak" finds the entry stored upper-cased.
      ASSERT_TRUE(module.Find("Dff\\Data\\X.pak.!00000000", &bytes));
      EXPECT_EQ("delta", Text(bytes));
      // Case folding also covers non-ASCII: the lower-case "ä" finds the name stored with "Ä".
      ASSERT_TRUE(module.Find("\xc3\xa4PFEL", &bytes));
      EXPECT_EQ("umlaut", Text(bytes));
      // "VERSION" is only a prefix of "VERSION.CFG" and must not match, and an empty name matches
      // nothing.
      EXPECT_FALSE(module.Find("VERSION", &bytes));
      EXPECT_FALSE(module.Find("", &bytes));
    }
  }
}

TEST_F(ResourceWriterTest, ReplaceRemoveAndVersionKeepTheOtherResources) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::string program = Program(kind);
    // A freshly written image carries no version, so both later version reads start from "".
    EXPECT_EQ("", Platform::ReadExeFileVersion(program.c_str()));
    ASSERT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string* e) {
                return w.AddData("ONE", "1", e) && w.AddData("TWO", "2", e) && w.AddData("THREE", "3", e);
              }));
    // SetVersion gets a rewrite of its own so the next rewrite can show that the version outlives
    // later changes. Its result is not checked, so the lambda returns true.
    ASSERT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string*) {
                w.SetVersion("1.02");
                return true;
              }));
    // "two" in lower case replaces the existing "TWO" rather than adding a second entry, because
    // names compare without case; "three" likewise removes "THREE".
    ASSERT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string* e) {
                return w.AddData("two", "zwei", e) && w.Remove("three", e);
              }));
    ResourceModule module;
    ASSERT_TRUE(module.Open(program.c_str()));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"ONE", "1"}, {"TWO", "zwei"}}), Listing(module));
    module.Close();
    // The system reader and the portable reader must agree on the version string.
    EXPECT_EQ("1.02", Platform::ReadExeFileVersion(program.c_str()));
    EXPECT_EQ("1.02", Platform::ReadExeFileVersionPortable(program.c_str()));
    ASSERT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string*) {
                // The space and the double quotes must survive unchanged through both version
                // readers.
                w.SetVersion("2.10 \"beta\"");
                return true;
              }));
    EXPECT_EQ("2.10 \"beta\"", Platform::ReadExeFileVersion(program.c_str()));
    EXPECT_EQ("2.10 \"beta\"", Platform::ReadExeFileVersionPortable(program.c_str()));

    // A name the program does not hold: an error naming it, nothing written.
    std::string before = ReadFile(program);
    // The message names the upper-cased "GONE", and the file bytes compared next must be
    // unchanged.
    EXPECT_EQ("no resource named GONE", Rewrite(program, [](ResourceWriter& w, std::string* e) {
                return w.Remove("gone", e);
              }));
    EXPECT_EQ(before, ReadFile(program));
  }
}

// An .ico file of two images: the directory, then the images back to back.
std::string IconFile(const std::string& a, const std::string& b) {
  // The 6-byte ICO header holds reserved 0, type 1 (icon) and an image count of 2.
  std::string ico("\0\0\1\0\2\0", 6);
  // Each 16-byte directory entry follows the ICO layout: width and height bytes, planes, bit
  // count, the image's byte size and its file offset.
  auto entry = [&](int size, const std::string& image, size_t offset) {
    std::string e(16, '\0');
    program_images::Put(e, 0, size, 1);
    program_images::Put(e, 1, size, 1);
    program_images::Put(e, 4, 1, 2);   // planes
    program_images::Put(e, 6, 32, 2);  // bits
    program_images::Put(e, 8, image.size(), 4);
    program_images::Put(e, 12, offset, 4);
    return e;
  };
  // The images start after the header and both entries: 6 + 2*16 = 38. With a of 18 bytes, b
  // starts at 56.
  ico += entry(16, a, 6 + 32) + entry(32, b, 6 + 32 + a.size());
  return ico + a + b;
}

// The icon's images and their directory, as the program now holds them.
std::vector<std::string> IconResources(const std::string& program) {
  std::vector<std::string> out;
  std::string bytes;
  Platform::FileHandle h = Platform::Files().OpenRead(program.c_str());
  Platform::FileInfo info;
  Platform::Files().Stat(h, &info);
  bytes.resize(size_t(info.size));
  Platform::Files().ReadAt(h, bytes.data(), bytes.size(), 0);
  Platform::Files().Close(h);
  Platform::PeImage image;
  if (!image.Parse({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()})) return {"<not PE>"};
  std::vector<Platform::PeResourceItem> items;
  Platform::ReadPeResourceTree(image, &items);
  // Only numeric resource types 3 (icon image) and 14 (icon group) are kept, each formatted as
  // "type/name:data".
  for (const Platform::PeResourceItem& r : items)
    if (!r.type.named && (r.type.id == 3 || r.type.id == 14))
      out.push_back(std::to_string(r.type.id) + "/" + std::to_string(r.name.id) + ":" +
                    std::string(reinterpret_cast<const char*>(r.data.data), r.data.size));
  return out;
}

TEST_F(ResourceWriterTest, TheIconComesFromAnIcoFileOrAnotherProgram) {
  const std::string a = "image of 16 pixels", b = "image of 32 pixels, larger";
  WriteFile(Path("game.ico"), IconFile(a, b));
  PackageKit::IconResource icon;
  std::string error;
  ASSERT_TRUE(PackageKit::ReadIcon(Path("game.ico"), &icon, &error)) << error;
  // ReadIcon splits the .ico file into its images, keeping the directory order.
  ASSERT_EQ((std::vector<std::string>{a, b}), icon.images);
  const std::string program = Program(kKinds[0]);
  ASSERT_EQ("", Rewrite(program, [&](ResourceWriter& w, std::string* e) {
              return w.AddData("ONE", "1", e) && w.SetIcon(icon, e);
            }));
  std::vector<std::string> icons = IconResources(program);
  // The expected three entries are two images with ids 1 and 2, followed by their group.
  ASSERT_EQ(3u, icons.size());
  EXPECT_EQ("3/1:" + a, icons[0]);
  EXPECT_EQ("3/2:" + b, icons[1]);
  // The group names the images by id, with the sizes of the .ico entries.
  const std::string group = icons[2].substr(5);
  // A group entry is 14 bytes: the file's 16-byte entry with its 4-byte offset replaced by a
  // 2-byte image id. Two entries plus the 6-byte header give 34 bytes.
  ASSERT_EQ(6u + 2 * 14, group.size());
  EXPECT_EQ(std::string("\0\0\1\0\2\0", 6), group.substr(0, 6));
  EXPECT_EQ(16, group[6]);
  // The second entry's byte-size field sits at offset 8. b is 26 bytes, so its size fits in the
  // first byte compared here.
  EXPECT_EQ(char(b.size()), group[6 + 14 + 8]);
  // At offset 12 of the second entry is its image id, 2.
  EXPECT_EQ(2, group[6 + 14 + 12]);

  // A second program takes that program's icon, and replaces its own.
  const std::string other = Path("other.exe");
  WriteFile(other, ReadFile(program));
  PackageKit::IconResource again, small;
  // ReadIcon also accepts a program and must return the same images and group it was given.
  ASSERT_TRUE(PackageKit::ReadIcon(program, &again, &error)) << error;
  EXPECT_EQ(icon.images, again.images);
  EXPECT_EQ(icon.group, again.group);
  WriteFile(Path("small.ico"), IconFile("only", "two"));
  ASSERT_TRUE(PackageKit::ReadIcon(Path("small.ico"), &small, &error));
  ASSERT_EQ("", Rewrite(other, [&](ResourceWriter& w, std::string* e) { return w.SetIcon(small, e); }));
  // Replacing the small icon with the original one must leave exactly the original icon resources,
  // with nothing left over from the small one.
  ASSERT_EQ("", Rewrite(other, [&](ResourceWriter& w, std::string* e) { return w.SetIcon(again, e); }));
  EXPECT_EQ(icons, IconResources(other));

  // What is no icon, and a Linux program.
  WriteFile(Path("bad.ico"), "not an icon");
  EXPECT_FALSE(PackageKit::ReadIcon(Path("bad.ico"), &icon, &error));
  EXPECT_NE(std::string::npos, error.find("not an icon file")) << error;
  EXPECT_FALSE(PackageKit::ReadIcon(Path("missing.ico"), &icon, &error));
  WriteFile(Path("cut.ico"), IconFile(a, b).substr(0, 40));
  // The cut keeps 40 bytes: the 38-byte directory and two bytes of the first image. The entries
  // then point outside the file.
  EXPECT_FALSE(PackageKit::ReadIcon(Path("cut.ico"), &icon, &error));
  EXPECT_NE(std::string::npos, error.find("outside the file")) << error;
  // kKinds[1] is the Linux image, which cannot take an icon, so SetIcon must fail.
  EXPECT_NE(std::string::npos, Rewrite(Program(kKinds[1]), [&](ResourceWriter& w, std::string* e) {
                                 return w.SetIcon(again, e);
                               }).find("carries no icon"));
}

TEST_F(ResourceWriterTest, RepeatedRewritesLeaveNothingBehind) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::string program = Program(kind);
    std::string data = RandomBytes(100000, 3);
    auto add = [&](ResourceWriter& w, std::string* e) { return w.AddData("DATA", data, e); };
    ASSERT_EQ("", Rewrite(program, add));
    // The size after one addition is the baseline. Three more replacements of the same data, a
    // version change and a fifth replacement follow.
    size_t once = ReadFile(program).size();
    for (int i = 0; i < 3; ++i) ASSERT_EQ("", Rewrite(program, add));
    ASSERT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string*) {
                w.SetVersion("3.00");
                return true;
              }));
    ASSERT_EQ("", Rewrite(program, add));
    // The file must stay within 4096 bytes of the baseline, so replaced data must not pile up in
    // the file.
    EXPECT_LT(ReadFile(program).size(), once + 4096);
  }
}

TEST_F(ResourceWriterTest, GkresSectionIsABankTheEngineReads) {
  std::string program = Program(kKinds[1]);
  ASSERT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string* e) {
              return w.AddData("SETUP.DAT", "script", e) && w.AddData("SETUP.CSV", "texts", e);
            }));
  std::string file = ReadFile(program);
  Platform::ElfImage image;
  ASSERT_TRUE(image.Parse({reinterpret_cast<const unsigned char*>(file.data()), file.size()}));
  // The ELF image written by the rewrite must hold a .gkres section.
  int index = image.Find(".gkres");
  ASSERT_GE(index, 0);
  EXPECT_EQ(0u, image.sections[size_t(index)].flags);  // neither loaded nor writable
  Platform::ByteRange bank;
  ASSERT_TRUE(image.Bytes(image.sections[size_t(index)], &bank));
  QFBank reader;
  // The section's bytes are opened as an in-memory bank, the way the engine reads banks.
  ASSERT_TRUE(reader.OpenBuffer(new FileBufferFromMemory(bank.data, QFileSize(bank.size))));
  // The file is read back as "setup.dat", lower case, although it was added as "SETUP.DAT".
  Ref<IFileBuffer> dat = reader.Read("setup.dat");
  ASSERT_TRUE(dat);
  std::string text(size_t(dat->GetSize()), '\0');
  dat->Read(text.data(), 0, dat->GetSize());
  EXPECT_EQ("script", text);
  // Resources are stored in the bank uncompressed.
  EXPECT_EQ(QFBank::kMethodStored, reader.Find("setup.csv")->compressedMagic);
}

TEST_F(ResourceWriterTest, RefusesWhatItCannotWriteAndLeavesTheProgramAlone) {
  struct Case {
    const char* what;
    std::string image;
    std::string name;
    const char* message;  // a part of the error
  };
  // Images followed by these bytes must be refused with "before volumes are appended", as the
  // cases below expect.
  const std::string appended = "BANK\0\1\0\0\0\5\0\0\0\15\0\0\0";
  const Case cases[] = {
      {"text file", "hello", "A", "not a Windows (PE) or Linux (ELF) program"},
      {"32-bit PE", program_images::MinimalPe(false), "A", "32-bit"},
      {"PE with volumes", program_images::MinimalPe() + appended, "A", "before volumes are appended"},
      {"ELF with volumes", program_images::MinimalElf() + appended, "A", "before volumes are appended"},
      {"empty name", program_images::MinimalPe(), "", "must not be empty"},
      {"long name", program_images::MinimalElf(), std::string(256, 'N'), "at most 255"},
      {"not UTF-8", program_images::MinimalPe(), "BAD\xff", "UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string program = Path("program");
    WriteFile(program, c.image);
    std::string error = Rewrite(program, [&](ResourceWriter& w, std::string* e) { return w.AddData(c.name, "x", e); });
    // Each refusal must leave its message in the error and the program byte for byte unchanged.
    EXPECT_NE(std::string::npos, error.find(c.message)) << error;
    EXPECT_EQ(c.image, ReadFile(program));
    std::vector<std::string> names;
    // The temp folder must still hold only "program", so a refused write leaves no temporary file
    // behind.
    ASSERT_TRUE(Platform::ListFolder(_dir.c_str(), &names));
    EXPECT_EQ(std::vector<std::string>{"program"}, names);
  }
  // 255 characters is the longest name, counted in UTF-16 units.
  std::string program = Program(kKinds[0]);
  // A name of 255 characters is accepted, while 256 is refused above.
  EXPECT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string* e) {
              return w.AddData(std::string(255, 'N'), "x", e);
            }));
}

TEST_F(ResourceWriterTest, DamagedProgramsReadAsNoResourceWithoutReadingOutside) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::string program = Program(kind);
    ASSERT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string* e) {
                w.SetVersion("1.00");
                return w.AddData("ALPHA", "aaaa", e) && w.AddData("BETA", "bbbb", e);
              }));
    const std::string whole = ReadFile(program);
    // Each damaged copy goes through the raw PE or ELF resource reader, then through the version
    // reader.
    auto probe = [&](const std::string& bytes) {
      // Exactly-sized heap copies let the sanitizer catch any read past the end.
      std::vector<unsigned char> copy(bytes.begin(), bytes.end());
      Platform::ByteRange range{copy.data(), copy.size()};
      std::vector<Platform::NamedResource> entries;
      if (kind.name[0] == 'p') {
        Platform::ReadPeRawData(range, &entries);
      } else {
        Platform::ReadElfRawData(range, &entries);
      }
      for (const auto& e : entries) {
        // Every resource found must lie wholly inside the copy, however the headers were damaged.
        ASSERT_GE(e.bytes.data, copy.data());
        ASSERT_LE(e.bytes.data + e.bytes.size, copy.data() + copy.size());
      }
      Platform::ImageFileVersion(range);
    };
    // Every seventh truncation length is tried, starting at the empty file.
    for (size_t cut = 0; cut < whole.size(); cut += 7) probe(whole.substr(0, cut));
    uint32_t seed = 1;
    // 2000 rounds each overwrite four bytes, chosen by a fixed linear congruential generator so
    // the runs repeat exactly. The index comes from bits 8 and up, the new value from the top
    // byte.
    for (int round = 0; round < 2000; ++round) {
      std::string damaged = whole;
      for (int k = 0; k < 4; ++k) {
        seed = seed * 1664525u + 1013904223u;
        damaged[(seed >> 8) % damaged.size()] = char(seed >> 24);
      }
      probe(damaged);
    }
  }
}

TEST_F(ResourceWriterTest, ALoopInTheResourceTreeEnds) {
  std::string program = Program(kKinds[0]);
  ASSERT_EQ("", Rewrite(program, [](ResourceWriter& w, std::string* e) { return w.AddData("LOOP", "x", e); }));
  std::string file = ReadFile(program);
  Platform::PeImage image;
  ASSERT_TRUE(image.Parse({reinterpret_cast<const unsigned char*>(file.data()), file.size()}));
  uint32_t rva, size;
  ASSERT_TRUE(image.Directory(Platform::PeImage::kResourceDirectory, &rva, &size));
  // This is the file offset of the section holding the resource directory, taken as the root
  // directory's position.
  size_t root = image.sections[size_t(image.SectionOf(rva))].rawPointer;
  // The raw-data type now leads back to the root directory.
  program_images::Put(file, root + 16 + 4, 0x80000000u, 4);
  WriteFile(program, file);
  ResourceModule module;
  ASSERT_TRUE(module.Open(program.c_str(), ResourceModule::Reader::Portable));
  // The portable reader must end the walk and report no resources instead of looping.
  EXPECT_TRUE(module.List().empty());
}

TEST_F(ResourceWriterTest, OwnProgramOpens) {
  ResourceModule module;
  // The running test binary must open as a module that carries no resources and finds no name.
  ASSERT_TRUE(module.OpenSelf());
  EXPECT_TRUE(module.List().empty());
  Platform::ByteRange bytes;
  EXPECT_FALSE(module.Find("ANYTHING", &bytes));
}

}  // namespace
