#include "extension/host/cursorcontext.h"

#include <gtest/gtest.h>
#include <set>

namespace qev::ext {
namespace {

TEST(CursorContext, EveryContextHasItsOwnText) {
  std::set<std::string> texts;
  for (int i = 0; i < CursorContextCount; ++i) {
    texts.insert(CursorContextToString(static_cast<TCursorContext>(i)));
  }
  EXPECT_EQ(texts.size(), size_t{CursorContextCount});
  EXPECT_FALSE(texts.count(""));
  // The two that break the pattern of the member names.
  EXPECT_EQ(CursorContextToString(ccItems), "media_items");
  EXPECT_EQ(CursorContextToString(ccNone), "unknown");
  EXPECT_EQ(CursorContextToString(ccPosPixel), "pixels");
  EXPECT_EQ(CursorContextToString(ccFXParams), "params");
  EXPECT_EQ(CursorContextToString(ccReceives), "receives");
  EXPECT_EQ(CursorContextToString(static_cast<TCursorContext>(CursorContextCount)), "");
}

} // namespace
} // namespace qev::ext
