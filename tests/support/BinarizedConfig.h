// Test helper: a text config in the binary form, as the patch builder
// stores a description.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"

inline std::string BinarizedConfig(const std::string& text, const char* name = "description") {
  ParamFile file;
  QIStrStream in(text.data(), QFileSize(text.size()));
  EXPECT_EQ(file.Parse(in, name), LSOK) << text;
  QOStrStream out;
  EXPECT_TRUE(file.SaveBin(out));
  return std::string(out.Str(), size_t(out.PCount()));
}
