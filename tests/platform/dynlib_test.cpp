/*
 * Loads a library by name, looks up functions in it and calls one, then checks that a failed load
 * returns null and fills in the error.
 */
#include "platform/dynlib.h"

#include <gtest/gtest.h>

namespace qev::platform {
namespace {

// A library every machine of the system has, which exports the C library's cos.
#ifdef _WIN32
constexpr const char* MathLibrary = "msvcrt.dll";
constexpr const char* MissingLibrary = "C:/nonexistent/libnothing.dll";
#else
constexpr const char* MathLibrary = "libm.so.6";
constexpr const char* MissingLibrary = "/nonexistent/libnothing.so";
#endif

TEST(DynamicLibrary, FindsExportedFunctionsByName) {
  auto library = DynamicLibrary::Load(MathLibrary);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->Handle(), nullptr);
  // An export carries no type, so the one given here must match the C signature of cos.
  const auto cosine = library->Function<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library->Symbol("no_such_function_here"), nullptr);
}

TEST(DynamicLibrary, AMissingLibrarySaysWhy) {
  std::string error;
  EXPECT_EQ(DynamicLibrary::Load(MissingLibrary, &error), nullptr);
  // "libnothing" is common to the missing paths of both systems.
  EXPECT_NE(error.find("libnothing"), std::string::npos) << error;
}

} // namespace
} // namespace qev::platform
