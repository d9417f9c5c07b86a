#include "platform/dynlib.h"

#include <gtest/gtest.h>

namespace qev::platform {
namespace {

TEST(DynamicLibrary, FindsExportedFunctionsByName) {
  auto library = DynamicLibrary::Load("libm.so.6");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->Handle(), nullptr);
  const auto cosine = library->Function<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library->Symbol("no_such_function_here"), nullptr);
}

TEST(DynamicLibrary, AMissingLibrarySaysWhy) {
  std::string error;
  EXPECT_EQ(DynamicLibrary::Load("/nonexistent/libnothing.so", &error), nullptr);
  EXPECT_NE(error.find("libnothing"), std::string::npos);
}

} // namespace
} // namespace qev::platform
