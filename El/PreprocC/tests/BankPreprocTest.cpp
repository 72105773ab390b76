// The preprocessor over bank entries.
#include <gtest/gtest.h>

#include <string>

#include "CaptureReports.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "El/QStream/QFBank.h"
#include "El/QStream/QStream.h"
#include "MemoryBank.h"

namespace {

// The top-level name differs in case from the stored entry and is still found. "defs.h" is looked
// up beside config\main.cpp, while "\common\all.h" loses its leading backslash and is taken from
// the bank root.
TEST(BankPreprocessor, IncludesResolveInsideTheBank) {
  std::string bytes = MemoryBankBytes({
      {"config\\main.cpp", "#include \"defs.h\"\r\nvalue = V;\r\n#include \"\\common\\all.h\"\r\n"},
      {"config\\defs.h", "#define V 42\r\n"},
      {"common\\all.h", "shared = __FILE__;\r\n"},
  });
  QFBank bank;
  ASSERT_TRUE(bank.OpenBuffer(new FileBufferFromMemory(bytes.data(), QFileSize(bytes.size()))));
  CPreprocessorFunctions functions;
  QOStrStream out;
  ASSERT_TRUE(functions.Preprocess(out, bank, "Config\\Main.cpp", nullptr));
  // Each directive line leaves an empty line. __FILE__ gives the include name as written, with its
  // leading backslash, not the resolved entry name.
  EXPECT_EQ(std::string(out.Str(), size_t(out.PCount())), "\n\nvalue = 42;\nshared = \"\\common\\all.h\";\n\n");

  CaptureReports reports;
  QOStrStream none;
  EXPECT_FALSE(functions.Preprocess(none, bank, "config\\none.cpp", nullptr));
  // A missing bank entry fails with error 1, the same code as a missing include.
  EXPECT_TRUE(reports.Contains("Preprocessor failed on file config\\none.cpp - error 1."));
}

}  // namespace
