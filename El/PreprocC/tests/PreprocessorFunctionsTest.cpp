/*
 * Checks that a default PreprocessorFunctions copies a bank entry to the output unchanged, finds
 * it even when the requested name differs in letter case, and for a name the bank lacks returns
 * false and writes nothing.
 */
#include "El/PreprocC/PreprocessorFunctions.h"

#include <gtest/gtest.h>

#include <string>

#include "El/QStream/QFBank.h"
#include "El/QStream/QStream.h"

namespace {
// Four bytes of v, least significant first.
std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A bank with one stored entry, laid out by hand.
std::string OneEntryBank(const std::string& name, const std::string& data) {
  // The entry name ends in a NUL and is followed by four zero 32-bit fields, the data size, 21
  // zero bytes and then the data.
  return name + std::string(1, '\0') + U32(0) + U32(0) + U32(0) + U32(0) + U32(uint32_t(data.size())) +
         std::string(21, '\0') + data;
}
}  // namespace

TEST(PreprocessorFunctions, DefaultCopiesABankEntry) {
  std::string bytes = OneEntryBank("Config\\Setup.cpp", "#define X 1\nclass A {};\n");
  QFBank bank;
  // FileBufferFromMemory neither owns nor copies, so bytes must stay alive while the bank reads
  // from it.
  ASSERT_TRUE(bank.OpenBuffer(new FileBufferFromMemory(bytes.data(), QFileSize(bytes.size()))));
  PreprocessorFunctions copying;
  QOStrStream out;
  EXPECT_TRUE(copying.Preprocess(out, bank, "config\\setup.cpp", nullptr));
  EXPECT_EQ(std::string(out.Str(), size_t(out.PCount())), "#define X 1\nclass A {};\n");

  QOStrStream none;
  EXPECT_FALSE(copying.Preprocess(none, bank, "missing.cpp", nullptr));
  EXPECT_EQ(none.PCount(), 0);
}
