#include "extension/host/cursorcontext.h"

#include <gtest/gtest.h>

namespace qev::ext {
namespace {

TEST(CursorContext, EveryContextConvertsToItsOwnText) {
  // Scripts and stored settings see these texts: each member is checked, not a sample.
  struct Case {
    TCursorContext Context;
    const char* Text;
  };
  const Case cases[] = {
      {ccNone, "unknown"},
      {ccProjects, "projects"},
      {ccPosPixel, "pixels"},
      {ccPosBeat, "beats"},
      {ccPosMeasure, "measures"},
      {ccPosGrid, "grid"},
      {ccPosTransient, "transients"},
      {ccProjectMarkers, "projectmarkers"},
      {ccProjectRegions, "projectregions"},
      {ccTempoMarkers, "tempomarkers"},
      {ccStretchMarkers, "stretchmarkers"},
      {ccTakeMarkers, "takemarkers"},
      {ccTracks, "tracks"},
      {ccItems, "media_items"},
      {ccTakes, "takes"},
      {ccEnvelopes, "envelopes"},
      {ccEnvelopeItems, "envelopeitems"},
      {ccEnvelopePoints, "envelopepoints"},
      {ccFXS, "fxs"},
      {ccFXParams, "params"},
      {ccSends, "sends"},
      {ccReceives, "receives"},
  };
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(CursorContextCount));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The ordinals are stored too, so the order is part of the table.
    EXPECT_EQ(static_cast<std::size_t>(cases[i].Context), i);
    EXPECT_EQ(CursorContextToString(cases[i].Context), cases[i].Text) << i;
  }
  // Values the enumeration can hold beyond its members.
  for (const int outside : {CursorContextCount, 31}) {
    EXPECT_EQ(CursorContextToString(static_cast<TCursorContext>(outside)), "") << outside;
  }
}

} // namespace
} // namespace qev::ext
