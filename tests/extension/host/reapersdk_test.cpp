/*
 * Checks how REAPER's functions are bound into the global table of pointers. The table tests
 * compare the lists of required and optional names with the order of the fields, since the two
 * orders differ near the end, and check that a single lookup reports a missing function through a
 * flag. The binding tests hand a simulated REAPER's plug-in record to ImportReaperApi, then call
 * through the filled table and look at the recorded lookups and message boxes. The table is
 * global, so a test must import successfully before it calls through it.
 */
#include "extension/host/reapersdk.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_reaper.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace qev::ext {
namespace {

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, so the bytes go in as unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// FNV-1a of the required names joined by line feeds, taken from the list REAPER's functions are
// documented in: any slip in copying it (a typo, a lost or doubled name, a swap) changes it.
std::uint64_t Fingerprint(const std::array<const char*, ReaperRequiredCount>& names) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes in front of each name but the first, so "ab", "c" and "a", "bc" hash
    // differently.
    const std::string part = (i == 0 ? "" : "\n") + std::string(names[i]);
    for (unsigned char c : part) {
      hash = (hash ^ c) * 0x100000001b3ull;
    }
  }
  return hash;
}

TEST(ReaperApiTable, RequiredNamesAreTheDocumentedListInBindingOrder) {
  const auto& names = RequiredReaperFunctions();
  EXPECT_EQ(Fingerprint(names), 0x2e5098775ae8ecf6ull);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), ReaperRequiredCount);
  EXPECT_STREQ(names.front(), "__mergesort");
  // The first 797 ascend case-insensitively; five later additions follow.
  for (std::size_t i = 1; i < 797; ++i) {
    // Lower case matters for the underscore: it sorts before "a" but after "Z", so __mergesort
    // comes first only this way.
    EXPECT_LT(Lower(names[i - 1]), Lower(names[i])) << names[i];
  }
  const std::vector<std::string> lastFive(names.end() - 5, names.end());
  EXPECT_EQ(lastFive,
            (std::vector<std::string>{"LocalizeString", "DeleteTakeMarker", "GetNumTakeMarkers",
                                      "GetTakeMarker", "SetTakeMarker"}));
  EXPECT_STREQ(names[796], "ViewPrefs");
}

TEST(ReaperApiTable, OptionalNamesAndFieldOrder) {
  const auto& optional = OptionalReaperFunctions();
  EXPECT_EQ(std::vector<std::string>(optional.begin(), optional.end()),
            (std::vector<std::string>{"TakeFX_GetParamFromIdent", "TakeFX_GetParamIdent",
                                      "TrackFX_GetParamFromIdent", "TrackFX_GetParamIdent"}));
  static_assert(sizeof(TReaperApi) == 806 * sizeof(void*));
  // LocalizeString's field stands after SetTakeMarker, though it is bound after ViewPrefs.
  EXPECT_EQ(ReaperApiFieldIndex("ViewPrefs"), 796);
  // In the binding list LocalizeString has index 797 and SetTakeMarker 801, but their fields are
  // 801 and 800: a list index cannot stand in for a field index here.
  EXPECT_EQ(ReaperApiFieldIndex("SetTakeMarker"), 800);
  EXPECT_EQ(ReaperApiFieldIndex("LocalizeString"), 801);
  EXPECT_EQ(ReaperApiFieldIndex("TakeFX_GetParamFromIdent"), 802);
  EXPECT_EQ(ReaperApiFieldIndex("TrackFX_GetParamIdent"), 805);
  EXPECT_EQ(ReaperApiFieldIndex("NoSuchFunction"), -1);
}

TEST(ReaperApiTable, GetReaperFuncClearsTheFlagOnlyForAMissingFunction) {
  // The address of ReaperApi is just a handy non-null pointer; it is compared, never called.
  const TReaperPluginInfo rec{0, nullptr, nullptr, [](const char* name) -> void* {
                                return std::string(name) == "here" ? &ReaperApi : nullptr;
                              }};
  bool allFound = true;
  EXPECT_EQ(GetReaperFunc(rec, "here", allFound), &ReaperApi);
  EXPECT_TRUE(allFound);
  EXPECT_EQ(GetReaperFunc(rec, "gone", allFound), nullptr);
  EXPECT_FALSE(allFound);
  EXPECT_NE(GetReaperFunc(rec, "here", allFound), nullptr);
  EXPECT_FALSE(allFound) << "a later find does not set the flag again";
}

class Binding : public ::testing::Test {
protected:
  platform::ScopedSimWindowSystem fSim;
};

TEST_F(Binding, EachFunctionLandsInItsOwnField) {
  sim::SimReaper reaper({"/opt/reaper", "/home/u/.config/REAPER", {}});
  ASSERT_TRUE(ImportReaperApi(reaper.PluginInfo()));
  EXPECT_STREQ(ReaperApi.GetExePath(), "/opt/reaper");
  EXPECT_STREQ(ReaperApi.GetResourcePath(), "/home/u/.config/REAPER");
  EXPECT_EQ(ReaperApi.ShowMessageBox("text", "title", 0), platform::IdOk);
  EXPECT_EQ(fSim.System().MessageBoxes().at(0).caption, "title");
  const TReaperApi copy = ReaperApi;
  EXPECT_EQ(copy.GetExePath, ReaperApi.GetExePath);
  // The 802 required and 4 optional names make 806 lookups, and index 797 shows that they follow
  // the binding list, not the fields.
  EXPECT_EQ(reaper.Lookups().size(), 806u);
  EXPECT_EQ(reaper.Lookups()[797], "LocalizeString");
}

TEST_F(Binding, AMissingMessageBoxFunctionRefusesWithoutCrashing) {
  // The third member lists the functions the simulated REAPER lacks. Here it is the very one that
  // would show an error.
  sim::SimReaper reaper({"", "", {"ShowMessageBox"}});
  EXPECT_FALSE(ImportReaperApi(reaper.PluginInfo()));
  EXPECT_TRUE(fSim.System().MessageBoxes().empty());
}

TEST_F(Binding, ARecordWithoutLookupRefusesSilently) {
  EXPECT_FALSE(ImportReaperApi(nullptr));
  const TReaperPluginInfo empty{0, nullptr, nullptr, nullptr};
  EXPECT_FALSE(ImportReaperApi(&empty));
  EXPECT_TRUE(fSim.System().MessageBoxes().empty());
}

TEST_F(Binding, GuidTextsRoundTripThroughTheOneSharedRecord) {
  sim::SimReaper reaper({"", "", {}});
  ASSERT_TRUE(ImportReaperApi(reaper.PluginInfo()));
  const std::string text = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  TGUID& first = StringToGuid(text);
  EXPECT_EQ(first.Data1, 0x0F1E2D3Cu);
  EXPECT_EQ(GuidToString(first), text);
  // This call also changes what "first" refers to, so a caller that needs two GUIDs at once must
  // copy the earlier one.
  TGUID& second = StringToGuid("not a guid");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.Data1, 0u) << "the record is cleared before each conversion";
}

} // namespace
} // namespace qev::ext
