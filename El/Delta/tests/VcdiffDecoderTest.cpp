// The decoder on deltas laid out by hand (every instruction, address mode
// and window kind, and every kind of damage) and on deltas made by the real
// xdelta3 with its different settings.
#include <gtest/gtest.h>

#include <cstring>

#include "DeltaTestSupport.h"
#include "El/Delta/FileDeltaCodec.h"
#include "El/Delta/VcdiffDecoder.h"
#include <zlib.h>

using namespace Delta;

namespace {

// The outcome of one decode: whether DecodeAll succeeded, whatever bytes reached the sink (kept
// even when it failed), and the decoder's error text. Tests check the text for a substring.
struct Decoded {
  bool ok;
  std::string out;
  std::string error;
};

// The delta is read from memory and written to a memory sink. `source` may be null, as the "needs
// a source" check passes, to reach the path where a window asks for a source that is not there.
Decoded Decode(const std::string& delta, ByteSource* source) {
  MemorySource d(delta.data(), delta.size());
  MemorySink sink;
  VcdiffDecoder decoder(d, source, sink);
  bool ok = decoder.DecodeAll();
  return {ok, Bytes(sink.Bytes()), decoder.ErrorText()};
}

// The MemorySource lives only on this frame, which is enough because decoding finishes inside the
// call.
Decoded Decode(const std::string& delta, const std::string& source) {
  MemorySource s(source.data(), source.size());
  return Decode(delta, &s);
}

// Every window's checksum: the block sums against zlib's byte-by-byte
// ones, across block and run boundaries, from any starting value, on the
// worst bytes for the lane sums (all 0xFF).
TEST(Adler32, AgreesWithZlib) {
  // Bytes that all stay at 0xFF push both running sums to their largest values. The varied buffer
  // catches sums that only work on uniform data.
  std::string bytes(300000, '\xFF');
  std::string mixed(bytes.size(), 0);
  // Each byte is the low byte of (i * 2654435761) >> 11, so the data does not repeat with a short
  // period.
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = char(i * 2654435761u >> 11);
  for (const std::string* data : {&bytes, &mixed})
    for (size_t length : {0, 1, 31, 32, 33, 63, 5552, 131071, 131072, 131073, 262145, 300000})
      for (uint32_t start : {1u, 0xFFF0FFF0u, 0x12345678u % 65521u}) {
        // zlib takes its length as uInt, hence the cast. Start values are 1 (the Adler-32 initial
        // value), 0xFFF0FFF0 (both halves at 65520, the largest value below the modulus 65521),
        // and a value with a zero high half.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data->data());
        EXPECT_EQ(Adler32(start, p, length), uint32_t(adler32(start, p, uInt(length)))) << length << " " << start;
      }
}

// Code table indices used below.
constexpr char kRunCode = 0;
// Code table index arithmetic: ADD with an inline size n sits at 1 + n, so AddCode(5) = 6.
// CopyCode(3, 4) = 19 + 48 + 1 = 68. Index 19 + 16 * mode has no inline size, and the size is then
// read from the instruction section.
char AddCode(int size) { return char(1 + size); }                      // size 1..17
char CopyCode(int mode, int size) { return char(19 + 16 * mode + size - 3); }  // size 4..18
char CopyCodeSized(int mode) { return char(19 + 16 * mode); }           // size follows

// 36 bytes. Source segments in the cases below are slices of it: 10 bytes at 4 is "456789abcd", 3
// at 33 is "xyz", and 10 at 30 runs past its end.
const std::string kSource = "0123456789abcdefghijklmnopqrstuvwxyz";

// Each window is laid out by HandWindow::Bytes after the file header. `expected` is the whole
// decoded output of all windows.
struct GoodCase {
  const char* name;
  std::vector<HandWindow> windows;
  std::string expected;
};

TEST(VcdiffDecoder, HandMadeDeltas) {
  // These are named locals because HandWindow keeps a pointer to its target for the checksum, and
  // that pointer must stay valid until Bytes() runs in the loop below.
  std::string hello = "hello", run = "zzzzzzz", abab = "abababababab", span = "yzyzy", world = "hello world";
  std::string near = "0123xx0123yy4567", far = "456789";
  // Worked example for the overlapping copy: ADD writes "ab", then COPY 10 in mode 1 with address
  // byte 2 at position 2 reads from address 0. It copies bytes as they are written, giving
  // "abababababab".
  std::vector<GoodCase> cases = {
      {"add only", {{0, 0, 0, 5, "hello", std::string(1, AddCode(5)), "", &hello}}, hello},
      {"run", {{0, 0, 0, 7, "z", std::string{kRunCode, 7}, "", &run}}, run},
      {"copy from the source, self address",
       {{kVcdSource, 10, 4, 6, "", std::string{CopyCodeSized(0), 6}, std::string{0}, &far}},
       far},
      {"copy overlapping what it writes",
       {{0, 0, 0, 12, "ab", std::string{AddCode(2), CopyCodeSized(1), 10}, std::string{2}, &abab}},
       abab},
      // Segment "xyz" (source bytes 33..35): the copy runs from its last two
      // bytes on into the target it is writing.
      {"copy from the segment into the target",
       {{kVcdSource, 3, 33, 5, "", std::string{CopyCodeSized(0), 5}, std::string{1}, &span}},
       span},
      {"window copying from earlier target data",
       {{0, 0, 0, 11, world, std::string{AddCode(11)}, "", &world},
        {kVcdTarget, 5, 6, 5, "", std::string{CopyCodeSized(0), 5}, std::string{0}, nullptr}},
       world + "world"},
      // COPY 4 at 0 (self); ADD 2 paired with COPY 4 at near slot 0 + 0;
      // ADD 2; COPY 4 at near slot 1 + 4.
      {"paired codes and near modes",
       {{kVcdSource, 10, 0, 16, "xxyy",
         std::string{CopyCode(0, 4), char(163 + 12 * 2 + 3 * 1 + 0), AddCode(2), CopyCode(3, 4)},
         std::string{0, 0, 4}, &near}},
       "0123xx0123yy4567"},
      {"no windows", {}, ""},
      {"empty window", {{0, 0, 0, 0, "", "", "", nullptr}}, ""},
  };
  // Every case is decoded against kSource, including windows that use no source. Such windows must
  // ignore it.
  for (const GoodCase& c : cases) {
    std::string delta = HandHeader();
    for (const HandWindow& w : c.windows) delta += w.Bytes();
    Decoded d = Decode(delta, kSource);
    EXPECT_TRUE(d.ok) << c.name << ": " << d.error;
    EXPECT_EQ(d.out, c.expected) << c.name;
  }
}

TEST(VcdiffDecoder, SameCacheMode) {
  // Copies of source address 5 twice: the second through same-cache byte 5.
  std::string want = "56785678";
  // The first copy uses mode 0 with address 5 and yields "5678". The second uses mode 6 with the
  // single address byte 5, naming the cache entry the first copy filled, so it yields "5678"
  // again.
  HandWindow w{kVcdSource, 10, 0, 8, "", std::string{CopyCode(0, 4), CopyCode(6, 4)}, std::string{5, 5}, &want};
  Decoded d = Decode(HandHeader() + w.Bytes(), kSource);
  EXPECT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.out, want);
}

TEST(VcdiffDecoder, ApplicationHeaderIsSkipped) {
  std::string hello = "hello";
  HandWindow w{0, 0, 0, 5, "hello", std::string(1, AddCode(5)), "", &hello};
  // The application header is a varint length, 9, followed by exactly 9 bytes. The window only
  // decodes if all of them are skipped.
  Decoded d = Decode(HandHeader(kVcdAppHeader) + Varint(9) + "new//old/" + w.Bytes(), kSource);
  EXPECT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.out, hello);
}

// A source of 5 GiB whose bytes are computed, so that offsets above 4 GiB
// are read without a file of that size.
class HugeSource : public ByteSource {
 public:
  // 5 GiB.
  uint64_t Size() const override { return uint64_t(5) << 30; }
  bool ReadAt(uint64_t pos, uint8_t* dst, size_t n) override {
    // pos is checked first, so Size() - pos cannot wrap. This avoids computing pos + n.
    if (pos > Size() || n > Size() - pos) return false;
    for (size_t i = 0; i < n; ++i) dst[i] = At(pos + i);
    return true;
  }
  // Mixing in pos >> 32 makes bytes at 4 GiB + k differ from bytes at k. The copy only matches if
  // the full 64-bit offset reaches ReadAt.
  static uint8_t At(uint64_t pos) { return uint8_t((pos >> 32) * 31 + pos * 7); }
};

TEST(VcdiffDecoder, SegmentAboveFourGiB) {
  // 4 GiB + 12345: the segment starts above the 32-bit range.
  uint64_t at = (uint64_t(4) << 30) + 12345;
  std::string want;
  for (int i = 0; i < 40; ++i) want += char(HugeSource::At(at + i));
  HandWindow w{kVcdSource, 40, at, 40, "", std::string{CopyCodeSized(0), 40}, std::string{0}, &want};
  HugeSource source;
  Decoded d = Decode(HandHeader() + w.Bytes(), &source);
  EXPECT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.out, want);
}

// `message` is a substring expected in the error text, not the whole text.
struct BadCase {
  const char* name;
  std::string delta;
  const char* message;
};

TEST(VcdiffDecoder, DamagedAndUnsupportedDeltas) {
  std::string hello = "hello";
  // A valid window that ADDs "hello". Each variant below changes one field of it.
  auto add = [&](uint8_t indicator = 0) { return HandWindow{indicator, 0, 0, 5, "hello", std::string(1, AddCode(5)), "", &hello}; };
  HandWindow wrongSum = add();
  std::string other = "jello";
  // The checksum is computed over "jello" while the decoded output is "hello".
  wrongSum.target = &other;
  HandWindow tooMuch = add();
  // Instructions still write 5 bytes into a window declared as 4. The next variant declares 6.
  tooMuch.targetLength = 4;
  HandWindow tooLittle = add();
  tooLittle.targetLength = 6;
  HandWindow leftover = add();
  leftover.data = "hello!";
  HandWindow cutData = add();
  cutData.data = "hell";
  // Self-address 0 with no segment and nothing written yet: the copy has no bytes to read.
  HandWindow farCopy{0, 0, 0, 4, "", std::string{CopyCode(0, 4)}, std::string{0}, nullptr};
  HandWindow pastSource{kVcdSource, 10, 30, 4, "", std::string{CopyCode(0, 4)}, std::string{0}, nullptr};
  HandWindow aheadTarget{kVcdTarget, 5, 0, 4, "", std::string{CopyCode(0, 4)}, std::string{0}, nullptr};
  HandWindow both{kVcdSource | kVcdTarget, 1, 0, 4, "", std::string{CopyCode(0, 4)}, std::string{0}, nullptr};
  // RUN at index 0 has no inline size, so the size kMaxTargetWindow + 1 is read from the
  // instruction section.
  HandWindow huge{0, 0, 0, kMaxTargetWindow + 1, "z", std::string{kRunCode}, "", nullptr};
  huge.inst += Varint(kMaxTargetWindow + 1);
  // With indicator 0 and small sizes every varint takes one byte. Index 3 is then the delta
  // indicator and index 6 the address section length.
  std::string good = add().Bytes();
  std::string compressedSections = good;
  compressedSections[3] = 0x01;  // delta indicator: data section compressed
  std::string sizes = good;
  sizes[6] = 1;  // an address section the window has no room for
  // Our own zlib sections: one that claims far more than a window holds,
  // one that is no zlib stream.
  std::string zlibHeader = HandHeader(kVcdDecompress) + char(kSecondaryZlib);
  // A compressed data section opens with a varint of its decompressed size, here claiming 2^40
  // bytes. Instruction 0x05 is AddCode(4).
  std::string zlibHuge = HandWindow{0, 0, 0, 4, Varint(uint64_t(1) << 40) + "zz", "\x05", "", nullptr}.Bytes();
  zlibHuge[3] = kVcdDataComp;
  std::string zlibJunk = HandWindow{0, 0, 0, 4, Varint(4) + "not zlib", "\x05", "", nullptr}.Bytes();
  zlibJunk[3] = kVcdDataComp;

  // "bad number" gives a varint of ten 0xFF bytes and a final 0x01, more bits than 64.
  std::vector<BadCase> cases = {
      {"not vcdiff", "PK\x03\x04 some archive", "not a VCDIFF delta"},
      {"empty file", "", "not a VCDIFF delta"},
      {"other version", std::string("\xD6\xC3\xC4\x01\x00", 5), "version 1"},
      {"secondary compression", HandHeader(kVcdDecompress) + "\x01" + good, "secondary compression (DJW"},
      {"own code table", HandHeader(kVcdCodeTable) + good, "application-defined code table"},
      {"compressed sections", HandHeader() + compressedSections, "secondary compression"},
      {"zlib section too large", zlibHeader + zlibHuge, "is broken"},
      {"zlib section damaged", zlibHeader + zlibJunk, "does not decompress"},
      {"unknown header bits", HandHeader(0x18) + good, "header indicator"},
      {"application header cut", HandHeader(kVcdAppHeader) + Varint(100) + "new//old/", "cut short"},
      {"window cut", HandHeader() + good.substr(0, good.size() - 2), "cut short"},
      {"sizes do not add up", HandHeader() + sizes, "do not add up"},
      {"checksum", HandHeader() + wrongSum.Bytes(), "checksum mismatch"},
      {"more than the window", HandHeader() + tooMuch.Bytes(), "more than the window"},
      {"less than the window", HandHeader() + tooLittle.Bytes(), "less than the window"},
      {"data left over", HandHeader() + leftover.Bytes(), "left over"},
      {"data cut", HandHeader() + cutData.Bytes(), "data section"},
      {"copy ahead of itself", HandHeader() + farCopy.Bytes(), "outside the window"},
      {"segment past the source", HandHeader() + pastSource.Bytes(), "wrong source file"},
      {"target segment not written", HandHeader() + aheadTarget.Bytes(), "not yet written"},
      {"source and target", HandHeader() + both.Bytes(), "both"},
      {"window too large", HandHeader() + huge.Bytes(), "supported"},
      {"unknown window bits", HandHeader() + "\x10" + good.substr(1), "window indicator"},
      {"bad number", HandHeader() + "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", "not a valid number"},
  };
  // Only failure and the error text are checked, not any partial output.
  for (const BadCase& c : cases) {
    Decoded d = Decode(c.delta, kSource);
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_NE(d.error.find(c.message), std::string::npos) << c.name << ": " << d.error;
  }
  HandWindow needsSource{kVcdSource, 4, 0, 4, "", std::string{CopyCode(0, 4)}, std::string{0}, nullptr};
  // No source is given for a window that copies from one.
  Decoded d = Decode(HandHeader() + needsSource.Bytes(), nullptr);
  EXPECT_NE(d.error.find("needs a source"), std::string::npos) << d.error;
}

// Deltas from the real xdelta3, decoded through the file interface.
class Xdelta3Deltas : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The base SetUp runs first, so the temporary folder exists even when the test is skipped.
    if (!HaveXdelta3()) GTEST_SKIP() << "xdelta3 is not available here";
  }
  // Encodes with xdelta3 (no source when `old` is null) and decodes with ours.
  void Check(const std::string* old, const std::string& now, const std::string& flags, const std::string& name) {
    // All four files sit in the test's folder and are reused by every Check. The output is deleted
    // at the end so a later call cannot read a stale one.
    std::string oldPath = Path("old"), newPath = Path("new"), delta = Path("delta"), out = Path("out");
    if (old) WriteUnsynced(oldPath, *old);
    WriteUnsynced(newPath, now);
    std::string source = old ? " -s '" + oldPath + "'" : "";
    // -S none turns off xdelta3's secondary compression. -f lets it overwrite the delta from an
    // earlier call.
    ASSERT_TRUE(Shell("xdelta3 -e -f -S none " + flags + source + " '" + newPath + "' '" + delta + "'")) << name;
    std::string error;
    // A null old path makes ApplyDelta decode without a source.
    EXPECT_TRUE(ApplyDelta(old ? oldPath.c_str() : nullptr, delta.c_str(), out.c_str(), &error)) << name << ": " << error;
    EXPECT_TRUE(ReadFile(out) == now) << name << " " << flags;
    Platform::DeleteFile(out.c_str());
  }
};

TEST_F(Xdelta3Deltas, VariedDataAndSettings) {
  std::string archive = GameArchive(150000, 5), text = NumberedText(40000, 3), binary = RandomBytes(60000, 4);
  struct Case {
    const std::string* old;
    const char* flags;
  };
  const Case cases[] = {{&archive, ""},          {&archive, "-9"},      {&archive, "-0"},
                        {&archive, "-D"},        {&archive, "-W 16384"}, {&archive, "-9 -W 16384"},
                        {&archive, "-1 -N"},     {&text, ""},           {&text, "-9 -W 16384"},
                        {&binary, ""},           {&binary, "-9"}};
  // Every new file is NextVersion of its old one with seed 9. The name only labels failures.
  for (const Case& c : cases) Check(c.old, NextVersion(*c.old, 9), c.flags, c.old == &text ? "text" : "data");
}

TEST_F(Xdelta3Deltas, SmallSourceWindow) {
  // -B takes at least 512 KiB: a source four times that long, changed at both ends.
  std::string old = GameArchive(2200000, 11);
  // The first 600000 bytes of `now` come from the end of `old`, beyond a 512 KiB source window at
  // its start. The rest is a changed version of the first 1600000 bytes.
  std::string now = old.substr(1600000) + NextVersion(old.substr(0, 1600000), 3);
  Check(&old, now, "-B 524288", "source window");
  Check(&old, now, "-B 524288 -W 65536 -9", "both windows");
}

TEST_F(Xdelta3Deltas, EdgeFiles) {
  std::string some = GameArchive(100000, 2), empty;
  // &empty writes an empty old file and passes it with -s, whereas nullptr passes no source at
  // all.
  Check(&empty, some, "", "empty old");
  Check(&some, empty, "", "empty new");
  Check(&empty, empty, "", "both empty");
  Check(&some, some, "", "identical");
  Check(nullptr, some, "", "no source");
  // The long run of 'z' is encoded with copies or runs from within the target itself.
  Check(nullptr, WordText(100000, 8) + std::string(50000, 'z'), "-9", "no source, repeats");
}

TEST_F(Xdelta3Deltas, RefusedSecondaryCompression) {
  std::string old = WordText(100000, 1), now = NextVersion(old, 2);
  WriteUnsynced(Path("old"), old);
  WriteUnsynced(Path("new"), now);
  // -S djw asks xdelta3 for the secondary compression the decoder refuses.
  ASSERT_TRUE(Shell("xdelta3 -e -f -S djw -s '" + Path("old") + "' '" + Path("new") + "' '" + Path("delta") + "'"));
  std::string error;
  EXPECT_FALSE(ApplyDelta(Path("old").c_str(), Path("delta").c_str(), Path("out").c_str(), &error));
  EXPECT_NE(error.find("DJW"), std::string::npos) << error;
  // A refused delta must leave no output file behind.
  EXPECT_FALSE(Platform::FileExists(Path("out").c_str()));
}

}  // namespace
