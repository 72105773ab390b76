/*
 * Round-trips strings, version numbers and patched offsets through SerializeBinStream over
 * in-memory streams. A saving stream and a loading stream share one set of Transfer calls. The
 * direction each one takes comes from the stream it wraps. The tests check the exact byte layout,
 * how loading reacts to bad input, and that calls made in the wrong direction are reported and
 * then ignored.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CaptureReports.h"
#include "El/QStream/SerializeBinStream.h"

// Strings are written with a NUL terminator. The expected size is 4 bytes for the version, then 1
// for the empty string, 6 for "hello" and 10000+1 for the long text.
TEST(SerializeBinStream, StringsRoundTrip) {
  std::string longText(10000, 'L');
  QOStrStream out;
  {
    SerializeBinStream save(&out);
    EXPECT_FALSE(save.IsLoading());
    // When saving, the upper bound 8 is what gets written. The loader below reads back 8.
    EXPECT_TRUE(save.TransferVersion(1, 8));
    RString empty, hello("hello"), big(longText.c_str());
    save.TransferString(empty);
    save.TransferString(hello);
    save.TransferString(big);
  }
  EXPECT_EQ(out.PCount(), 4 + 1 + 6 + QFileSize(longText.size()) + 1);

  QIStrStream in;
  in.Init(out);
  SerializeBinStream load(&in);
  EXPECT_TRUE(load.TransferVersion(8, 8));
  EXPECT_EQ(load.GetVersion(), 8);
  // The empty string is loaded over "x" to show that loading replaces the old value with null
  // instead of keeping it.
  RString empty("x"), hello;
  RStringB big;
  load.TransferString(empty);
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(in.TellG(), 5);  // exactly one byte for the empty string
  load.TransferString(hello);
  EXPECT_STREQ(hello, "hello");
  load.TransferString(big);
  EXPECT_EQ(std::string(big.Data()), longText);
  EXPECT_EQ(load.GetError(), LSOK);
}

// The stored version 8 is outside the accepted range 5..7. The call returns false, but it still
// records 8 and sets no stream error.
TEST(SerializeBinStream, VersionOutOfRangeKeepsValue) {
  uint32_t eight = 8;
  QIStrStream in(&eight, 4);
  SerializeBinStream load(&in);
  EXPECT_FALSE(load.TransferVersion(5, 7));
  EXPECT_EQ(load.GetVersion(), 8);
  EXPECT_EQ(load.GetError(), LSOK);
}

// The three bytes have no terminator. The text read so far is kept, the error becomes
// LSUnsupportedFormat, and a report is issued.
TEST(SerializeBinStream, UnterminatedStringIsError4) {
  CaptureReports reports;
  QIStrStream in("abc", 3);
  SerializeBinStream load(&in);
  RString s;
  load.TransferString(s);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(load.GetError(), LSUnsupportedFormat);
  EXPECT_TRUE(reports.Contains(") : EOF in string"));
}

TEST(SerializeBinStream, ReserveAndPatchOffsets) {
  QOStrStream out;
  SerializeBinStream save(&out);
  out.Write("0123456789AB", 12);
  // The placeholder is the write position before 4 bytes are reserved. Here that is 12, after the
  // 12 bytes already written.
  QFileSize placeholder = save.ReserveOffset();
  EXPECT_EQ(placeholder, 12);
  std::string filler(24, '.');
  out.Write(filler.data(), 24);
  // 12 + 4 reserved + 24 filler = 40.
  EXPECT_EQ(save.TellP(), 40);
  // Patching stores the current position (40) into the reserved slot and leaves the write position
  // where it was.
  save.PatchOffset(placeholder);
  EXPECT_EQ(save.TellP(), 40);
  uint32_t stored;
  memcpy(&stored, out.Str() + 12, 4);
  EXPECT_EQ(stored, 40u);
  EXPECT_EQ(out.PCount(), 40);
}

// Each wrong-direction call leaves the positions unchanged. Each one adds two report lines, in the
// order checked below.
TEST(SerializeBinStream, WrongDirectionCallsAreReportedAndIgnored) {
  CaptureReports reports;
  QIStrStream in("abcdef", 6);
  SerializeBinStream load(&in);
  in.SeekG(2);
  load.SeekP(0);
  EXPECT_EQ(in.TellG(), 2);
  EXPECT_EQ(load.TellP(), 0);

  QOStrStream out;
  SerializeBinStream save(&out);
  save.SeekG(3);
  EXPECT_EQ(save.TellG(), 0);

  const char* expected[] = {"Cannot SeekP on input stream", "File is not writeable", "Cannot SeekG on output stream",
                            "File is not readable"};
  ASSERT_EQ(reports.lines.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NE(reports.lines[size_t(i)].find(expected[i]), std::string::npos) << i;
}
