/*
 * Drives the simulated REAPER's envelope code from project text to saved text and back. Nearly
 * every test loads an RPP string into the session's current project, reaches envelopes through
 * their track, changes or queries them, and compares the saved text or chunk with what the file
 * format should hold. Later tests go through the extension API's function table instead of the C++
 * classes, casting simulated objects to the opaque handle types. The session is global state, so
 * each test resets it before loading, and pointers to tracks or envelopes are looked up again
 * after a new load.
 */
#include "extension/host/reapersdk.h"
#include "sim/reaper/sim_envelopes.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"
#include "sim/reaper/sim_sends.h"
#include "sim/reaper/sim_takemarkers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace qev::sim {
namespace {

// The first track's volume envelope has two points of its own and one instance of pool 1, starting
// at 4 s and lasting 2 s. The pool's single point lies at 0, which is 4 s in project time. The
// second track has no envelope block at all, for the tests of envelopes that do not exist yet.
const std::string Project = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                            "  TEMPO 120 4 4\n"
                            "  <POOLEDENV\n"
                            "    ID 1\n"
                            "    NAME Swell\n"
                            "    PT 0 0.25 0\n"
                            "  >\n"
                            "  <TRACK\n"
                            "    NAME Lead\n"
                            "    <VOLENV2\n"
                            "      ACT 1 -1\n"
                            "      VIS 1 1 1\n"
                            "      POOLEDENVINST 1 4 2 0 1 0 0 1 1 0 0 1 0\n"
                            "      PT 0 1 0\n"
                            "      PT 2 0.5 5 0 1 0 0.3\n"
                            "    >\n"
                            "  >\n"
                            "  <TRACK\n"
                            "    NAME Empty\n"
                            "  >\n"
                            ">\n";

class SimEnvelopesTest : public ::testing::Test {
protected:
  // A failed assertion in here keeps the test body from running, so the tests may index the tracks
  // without checking that the load worked.
  void SetUp() override {
    ResetSession();
    std::string error;
    ASSERT_TRUE(Session().CurrentProject().Load(Project, error)) << error;
  }
  void TearDown() override { ResetSession(); }
  // Looks the track up in the current project on each call, so it stays right after a test loads
  // another project text.
  static SimTrack& Track(int i) { return *Session().CurrentProject().Tracks[i]; }
};

// Index -1 stands for the envelope's own points, and 0 and up for those of an automation item.
TEST_F(SimEnvelopesTest, PointsAndItemsAreTheChunksLines) {
  std::vector<SimEnvelope*> listed = TrackEnvelopes(Track(0));
  ASSERT_EQ(listed.size(), 1u);
  SimEnvelope& volume = *listed[0];
  EXPECT_EQ(volume.Name(), "Volume");
  ASSERT_EQ(volume.Points(-1).size(), 2u);
  // Selection and tension come from the last words of "PT 2 0.5 5 0 1 0 0.3": the 1 selects the
  // point and 0.3 is the tension.
  EXPECT_TRUE(volume.Points(-1)[1].Selected);
  EXPECT_EQ(volume.Points(-1)[1].Tension, 0.3);
  ASSERT_EQ(volume.CountAutomationItems(), 1);
  // An automation item's points stand in its pool, relative to the item's start.
  ASSERT_EQ(volume.Points(0).size(), 1u);
  // Item start 4 plus pool time 0 gives 4: the caller sees project time although the file stores
  // an offset.
  EXPECT_EQ(volume.Points(0)[0].Time, 4);

  // Points are edited in a local vector and take effect only when SetPoints writes the whole list
  // back.
  std::vector<SimEnvelopePoint> points = volume.Points(-1);
  points.push_back({3, 0.25, 1, 0, false});
  ASSERT_TRUE(volume.SetPoints(-1, points));
  EXPECT_NE(volume.Chunk().find("PT 3 0.25 1\n"), std::string::npos);
  std::vector<SimEnvelopePoint> pooled = volume.Points(0);
  // Moving the point to 5 s must store 5 - 4 = 1 in the pool, which the search for "PT 1 0.25 0"
  // checks. The four-space indent belongs to the POOLEDENV block; a point in the track's envelope
  // would be indented by six.
  pooled[0].Time = 5;
  ASSERT_TRUE(volume.SetPoints(0, pooled));
  EXPECT_NE(Session().CurrentProject().Save().find("    PT 1 0.25 0\n"), std::string::npos);
  // The same lines in the track's chunk, which a new load reads back alike.
  const std::string saved = Session().CurrentProject().Save();
  std::string error;
  ASSERT_TRUE(Session().CurrentProject().Load(saved, error)) << error;
  EXPECT_EQ(Session().CurrentProject().Save(), saved);
  // The two points from the file plus the one added at 3 s. The envelope is fetched again because
  // the load has replaced the project's content.
  EXPECT_EQ(TrackEnvelopes(Track(0))[0]->Points(-1).size(), 3u);
}

TEST_F(SimEnvelopesTest, ANamedEnvelopeIsListedOnceItsChunkHasLines) {
  // The lookup gives an envelope object even though the track has no such block. It answers to its
  // display name and to its chunk tag, with the same pointer for both, and a name that is no track
  // envelope gives null.
  SimEnvelope* volume = FindTrackEnvelope(Track(1), "Volume");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(FindTrackEnvelope(Track(1), "<VOLENV2"), volume);
  EXPECT_EQ(FindTrackEnvelope(Track(1), "Tempo"), nullptr);
  // Until its chunk has lines the envelope is not real: it can be queried, but it is neither
  // listed nor counted.
  EXPECT_FALSE(volume->IsReal());
  EXPECT_TRUE(TrackEnvelopes(Track(1)).empty());
  EXPECT_NE(volume->Chunk().find("DEFSHAPE 0 -1 -1\n"), std::string::npos);

  // A closing line after a lone carriage return, as extensions write it.
  std::string chunk = volume->Chunk();
  // Cuts off the block's closing bracket, so that the appended PT line lands inside the block and
  // the new text closes it again.
  chunk.resize(chunk.rfind('>'));
  ASSERT_TRUE(volume->SetChunk(chunk + "PT 0 1.00000 0\n\r>"));
  EXPECT_TRUE(volume->IsReal());
  EXPECT_EQ(TrackEnvelopes(Track(1)).size(), 1u);
  EXPECT_NE(Track(1).Chunk().find("<VOLENV2\n"), std::string::npos);
  EXPECT_EQ(volume->Points(-1).size(), 1u);
  // Another envelope's chunk, or a broken one, is refused; an empty block unlists it.
  EXPECT_FALSE(volume->SetChunk("<PANENV2\nPT 0 0 0\n>\n"));
  EXPECT_FALSE(volume->SetChunk("<VOLENV2\nPT 0 0 0\n"));
  // A carriage return alone also ends a line, so this is a complete block without content. Setting
  // it succeeds and takes the block out of the track's chunk.
  ASSERT_TRUE(volume->SetChunk("<VOLENV2\r>"));
  EXPECT_TRUE(TrackEnvelopes(Track(1)).empty());
  EXPECT_EQ(Track(1).Chunk().find("VOLENV2"), std::string::npos);
}

// Unknown blocks after a receive and point shapes beyond any number are kept as written and
// never listed as envelopes or read as shapes out of range.
TEST(SimEnvelopesOddLines, UnknownReceiveBlocksAndHugeShapesAreHarmless) {
  ResetSession();
  // AUXRECV 0 makes the bus receive from the first track, and blocks following it could be that
  // send's envelopes. AUXNOTENV only resembles one, while VOLENV2 is the bus's own volume envelope
  // with a shape word of 1e14, too large for an int.
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                           "  <TRACK\n    NAME Source\n  >\n"
                           "  <TRACK\n    NAME Bus\n"
                           "    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1 0 -1\n"
                           "    <AUXNOTENV\n      PT 0 1 0\n    >\n"
                           "    <VOLENV2\n      PT 0 1 1e14\n    >\n"
                           "  >\n>\n";
  std::string error;
  SimProject& project = Session().CurrentProject();
  ASSERT_TRUE(project.Load(text, error)) << error;
  // The source track's send has only the unknown block: no envelope, and no null in its place.
  EXPECT_TRUE(TrackEnvelopes(*project.Tracks[0]).empty());
  const std::vector<SimEnvelope*> bus = TrackEnvelopes(*project.Tracks[1]);
  ASSERT_EQ(bus.size(), 1u);
  // The oversized shape reads as 0, yet the save below still has to give back 1e14, so the written
  // word must outlive the parsed value.
  EXPECT_EQ(bus[0]->Points(-1).at(0).Shape, 0);
  EXPECT_EQ(project.Save(), text);
  ResetSession();
}

TEST_F(SimEnvelopesTest, HandlesLiveAsLongAsTheirTrack) {
  SimEnvelope* volume = TrackEnvelopes(Track(0))[0];
  SimProject& project = Session().CurrentProject();
  // The lookup returns an untyped pointer, so the signature spelled out here must match the API's
  // exactly. The null project passed below means the current one.
  auto* validate = reinterpret_cast<bool (*)(ext::ReaProject*, void*, const char*)>(
      ModelFunction("ValidatePtr2"));
  ASSERT_NE(validate, nullptr);
  EXPECT_TRUE(validate(nullptr, volume, "TrackEnvelope*"));
  // The envelope handle ends with its track. From here on the pointer is only handed over as a
  // value to be checked and must not be read through.
  project.DeleteTrack(Track(0));
  EXPECT_FALSE(validate(nullptr, volume, "TrackEnvelope*"));
}

TEST_F(SimEnvelopesTest, TheAutomationExampleKeepsItsEnvelopesSendsAndTakeMarkers) {
  const char* root = std::getenv("QEV_SOURCE_DIR");
  // Without the environment variable the root is found from this source's own path: three parents
  // up from tests/sim/ and the file name.
  const std::filesystem::path folder =
      root != nullptr ? std::filesystem::path(root)
                      : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  // Opened as binary so that line endings arrive untranslated; the save is compared with this text
  // byte for byte.
  std::ifstream in(folder / "examples" / "automation.RPP", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  SimProject& project = Session().CurrentProject();
  ASSERT_TRUE(project.Load(text, error)) << error;
  EXPECT_EQ(project.Save(), text);
  // The lead's two envelopes, then its send's volume envelope (kept in the bus).
  const std::vector<SimEnvelope*> lead = TrackEnvelopes(Track(0));
  ASSERT_EQ(lead.size(), 3u);
  EXPECT_EQ(lead[2]->Name(), "Send Volume");
  EXPECT_EQ(lead[2]->Points(-1).size(), 2u);
  EXPECT_EQ(lead[0]->Points(0).size(), 3u);
  // This point too is given in project time, with the item's start already added to the time
  // stored in its pool.
  EXPECT_EQ(lead[0]->Points(0)[1].Time, 18);
  ASSERT_EQ(TrackSends(Track(0)).size(), 1u);
  EXPECT_EQ(TrackSends(Track(0))[0].Receiver, &Track(1));
  SimTake& take = *Track(0).Items[0]->Takes[0];
  EXPECT_EQ(TakeEnvelopes(take).size(), 1u);
  ASSERT_EQ(StretchMarkers(take).size(), 3u);
  EXPECT_EQ(StretchMarkers(take)[1].Slope, 0.2);
  ASSERT_EQ(TakeMarkers(take).size(), 2u);
  EXPECT_EQ(TakeMarkers(take)[1].Name, "Second hook");
  // Written back unchanged, the lines stay as they were.
  SetStretchMarkers(take, StretchMarkers(take));
  SetTakeMarkers(take, TakeMarkers(take));
  EXPECT_EQ(project.Save(), text);
}

// An effect's parameter envelope is a PARMENV block in the effect's entry: made only when asked
// to, listed with the track's envelopes, naming its effect and parameter, saved in the file.
TEST(SimFxEnvelopes, AParameterEnvelopeLivesInItsEffectsEntry) {
  // Not a fixture test, so it resets the session itself, here and at the end.
  ResetSession();
  const std::string text = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                           "  <TRACK\n"
                           "    NAME Lead\n"
                           "    <FXCHAIN\n"
                           "      SHOW 0\n"
                           "      BYPASS 0 0 0\n"
                           "      <VST \"VST: Sim EQ (Sim Audio)\" simeq.so 0 \"\"\n"
                           "      >\n"
                           "      FXID {11111111-2222-4333-8444-555555555555}\n"
                           "      WAK 0 0\n"
                           "    >\n"
                           "  >\n"
                           ">\n";
  SimProject& project = Session().CurrentProject();
  std::string error;
  ASSERT_TRUE(project.Load(text, error)) << error;
  // The API's opaque handles are the addresses of the simulated objects, so a cast is the whole
  // conversion in either direction.
  auto* track = reinterpret_cast<ext::MediaTrack*>(project.Tracks[0].get());
  // The type is taken from the API table's member, so the cast follows the declared signature.
  const auto get = reinterpret_cast<decltype(ext::TReaperApi::GetFXEnvelope)>(
      EnvelopeFunction("GetFXEnvelope"));
  const auto count = reinterpret_cast<decltype(ext::TReaperApi::CountTrackEnvelopes)>(
      EnvelopeFunction("CountTrackEnvelopes"));
  const auto parent = reinterpret_cast<decltype(ext::TReaperApi::Envelope_GetParentTrack)>(
      EnvelopeFunction("Envelope_GetParentTrack"));
  const auto insert = reinterpret_cast<decltype(ext::TReaperApi::InsertEnvelopePointEx)>(
      EnvelopeFunction("InsertEnvelopePointEx"));
  const auto points = reinterpret_cast<decltype(ext::TReaperApi::CountEnvelopePointsEx)>(
      EnvelopeFunction("CountEnvelopePointsEx"));
  ASSERT_NE(get, nullptr);
  ASSERT_NE(EnvelopeFunction("TakeFX_GetEnvelope"), nullptr);

  // Each row must give null. Only the first one fails for lack of the create flag; the others ask
  // for creation but name an effect or parameter outside the valid range.
  const struct {
    int Fx, Param;
    bool Create;
  } none[] = {
      {0, 0, false},         // not made yet
      {1, 0, true},          // no such effect
      {0x1000000, 0, true},  // the record chain is empty
      {0, -1, true},         // no such parameter
      {0, 5, true},          // the effect has five (three of them REAPER's own)
      {-1, 0, true},
  };
  for (const auto& c : none) {
    EXPECT_EQ(get(track, c.Fx, c.Param, c.Create), nullptr) << c.Fx << " " << c.Param;
  }
  EXPECT_EQ(count(track), 0);
  // The refused requests must leave no trace, not even an empty block in the effect's entry.
  EXPECT_EQ(project.Save(), text);

  ext::TrackEnvelope* gain = get(track, 0, 1, true);
  ASSERT_NE(gain, nullptr);
  // Once made, the envelope is found without the create flag and as the same handle. Parameter 0
  // still has none, since creation covers just the parameter asked for.
  EXPECT_EQ(get(track, 0, 1, false), gain);
  EXPECT_EQ(get(track, 0, 0, false), nullptr);
  EXPECT_EQ(count(track), 1);
  // Starting values that no valid answer can have, so an output left unwritten shows up as a
  // failure.
  int fx = -5, param = -5;
  EXPECT_EQ(parent(gain, &fx, &param), track);
  EXPECT_EQ(fx, 0);
  EXPECT_EQ(param, 1);
  auto* envelope = reinterpret_cast<SimEnvelope*>(gain);
  EXPECT_EQ(envelope->Name(), "Frequency / VST: Sim EQ (Sim Audio)");
  EXPECT_EQ(envelope->Chunk().substr(0, 27), "<PARMENV 1 0 1 0.5\nACT 1 -1");
  // The -1 addresses the envelope itself and not an automation item; the point goes in at 2 s with
  // value 0.25.
  ASSERT_TRUE(insert(gain, -1, 2.0, 0.25, 0, 0, false, nullptr));

  // The block stands before the entry's WAK line, indented as the entry, and reads back.
  const std::string saved = project.Save();
  EXPECT_NE(saved.find("      FXID {11111111-2222-4333-8444-555555555555}\n"
                       "      <PARMENV 1 0 1 0.5\n"
                       "        ACT 1 -1\n"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("        PT 2 0.25 0\n      >\n      WAK 0 0\n"), std::string::npos)
      << saved;
  ResetSession();
  SimProject& again = Session().CurrentProject();
  ASSERT_TRUE(again.Load(saved, error)) << error;
  auto* reread = reinterpret_cast<ext::MediaTrack*>(again.Tracks[0].get());
  // Create is false here, so a handle can only come from the PARMENV block that was read from the
  // saved text.
  ext::TrackEnvelope* found = get(reread, 0, 1, false);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(points(found, -1), 1);
  EXPECT_EQ(count(reread), 1);
  EXPECT_EQ(again.Save(), saved);
  ResetSession();
}

} // namespace
} // namespace qev::sim
