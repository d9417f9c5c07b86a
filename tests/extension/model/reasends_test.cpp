/*
 * Runs a track's send, receive and hardware output lists against a simulated REAPER project. Each
 * test takes wrappers from these lists and reads or writes routings through them by property name.
 * The result is then checked from another side: the receiving track's list, its state chunk or the
 * simulated envelope. A wrapper stands for an index in its list, not for one particular routing,
 * which matters wherever sends are deleted or added.
 */
#include "extension/model/reaenvelopes.h"
#include "extension/model/reasends.h"
#include "model_fixture.h"
#include "sim/reaper/sim_envelopes.h"

namespace qev::ext {
namespace {

// Drums sends to Bus (with a volume envelope on the send) and to Reverb, and has a hardware
// output.
const std::string RoutingProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                   "  TEMPO 120 4 4\n"
                                   "  <TRACK\n"
                                   "    NAME Drums\n"
                                   "    HWOUT 2 0 0.5 0 0 0 0 -1 -1 0\n"
                                   "  >\n"
                                   "  <TRACK\n"
                                   "    NAME Bus\n"
                                   "    AUXRECV 0 0 0.25 -0.5 1 0 0 0 0 -1 0 -1\n"
                                   "    <AUXVOLENV\n"
                                   "      ACT 1 -1\n"
                                   "      VIS 1 1 1\n"
                                   "      PT 0 0.25 0\n"
                                   "    >\n"
                                   "  >\n"
                                   "  <TRACK\n"
                                   "    NAME Reverb\n"
                                   "    AUXRECV 0 0 1 0 0 0 0 0 0 -1 0 -1\n"
                                   "  >\n"
                                   ">\n";

class SendsTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Load(RoutingProject);
    // A new command begins after loading, so values cached per command are read from this project.
    ++ActionCounter;
  }
  static TTrack& Track(int i) { return *Project().tracks(i); }
  // The lookup result is dereferenced unchecked, so the name must be one that FindInfoProperty
  // knows.
  static double Value(TSend& send, std::string_view name) {
    return send.GetInfo(*TSend::FindInfoProperty(name));
  }
};

TEST_F(SendsTest, EachCategoryReadsItsOwnRoutings) {
  TTrack& drums = Track(0);
  ASSERT_EQ(drums.Sends().Count(), 2);
  ASSERT_EQ(drums.HardwareOuts().Count(), 1);
  EXPECT_EQ(drums.Receives().Count(), 0);
  TSend& toBus = *drums.Sends().items(0);
  // These come from Bus's AUXRECV line, which holds the send on the receiving side: 0.25, -0.5,
  // then 1 for muted.
  EXPECT_EQ(Value(toBus, "Volume"), 0.25);
  EXPECT_EQ(Value(toBus, "Pan"), -0.5);
  EXPECT_EQ(Value(toBus, "Muted"), 1);
  EXPECT_EQ(toBus.Compound(), &Track(1));
  EXPECT_EQ(drums.Sends().items(1)->Compound(), &Track(2));
  // The same routing seen from its other end, so Compound answers the source track here.
  TSend& fromDrums = *Track(1).Receives().items(0);
  EXPECT_EQ(fromDrums.Compound(), &drums);
  EXPECT_EQ(Value(fromDrums, "Volume"), 0.25);
  TSend& output = *drums.HardwareOuts().items(0);
  EXPECT_EQ(output.Compound(), nullptr);
  EXPECT_EQ(Value(output, "destinationChan"), 2);
  EXPECT_EQ(Value(output, "Volume"), 0.5);

  // Written through the send and read back through the receive: both wrappers reach one routing,
  // kept in Bus's chunk.
  toBus.SetInfo(*TSend::FindInfoProperty("Muted"), 0);
  EXPECT_EQ(Value(fromDrums, "Muted"), 0);
  EXPECT_NE(Track(1).GetStateChunk().find("AUXRECV 0 0 0.25 -0.5 0 "), std::string::npos);
}

TEST_F(SendsTest, WrappersKeepTheirNumber) {
  TSends& sends = Track(0).Sends();
  TSend* fifth = sends.items(5); // no such send: a wrapper all the same
  EXPECT_EQ(fifth->Index(), 5);
  EXPECT_EQ(sends.items(5), fifth);
  fifth->SetInfo(*TSend::FindInfoProperty("Volume"), 1); // refused: beeps, changes nothing
  EXPECT_EQ(Value(*fifth, "Volume"), 0);

  TSend* first = sends.items(0);
  // Deleting takes away the routing, not its wrapper. The count drops from 2 to 1 within the same
  // command, and a pointer held across the call then reads the next send.
  ASSERT_TRUE(first->Delete());
  EXPECT_EQ(sends.Count(), 1);
  EXPECT_EQ(sends.items(0), first);
  EXPECT_EQ(first->Compound(), &Track(2)); // now the send that REAPER numbers 0
}

TEST_F(SendsTest, AddingARoutingAnswersTheWrapperOfTheIndexREAPERGives) {
  TSends& sends = Track(2).Sends();
  TSend* added = sends.AddSend(&Track(2), &Track(1));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Compound(), &Track(1));
  // Without a destination REAPER makes a hardware output; its index is looked up in this list
  // all the same.
  TSend* output = Track(0).Sends().AddSend(&Track(0), nullptr);
  ASSERT_NE(output, nullptr);
  // Drums already has output 0, so the new one is numbered 1.
  EXPECT_EQ(output->Index(), 1);
  EXPECT_EQ(output, Track(0).Sends().items(1));
  EXPECT_EQ(Track(0).HardwareOuts().Count(), 2);

  EXPECT_EQ(Project().CreateSend(&Track(1), &Track(1)), nullptr); // to itself: refused
  TSend* created = Project().CreateSend(&Track(1), &Track(2));
  ASSERT_NE(created, nullptr);
  // Bus had no sends and the refused call added none, so this one is at 0.
  EXPECT_EQ(created, Track(1).Sends().items(0));
  EXPECT_EQ(created->Compound(), &Track(2));
}

TEST_F(SendsTest, EnvelopesOfASendAreFoundOrMadeReal) {
  TSend& toBus = *Track(0).Sends().items(0);
  // The envelope type is matched whatever its case, and finds the AUXVOLENV block with its single
  // point.
  TEnvelope* volume = toBus.Envelopes("<volenv");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->Points().Count(), 1);
  EXPECT_EQ(volume->Parent(), &toBus);
  EXPECT_EQ(volume->Name(), "Send Volume Bus");
  EXPECT_EQ(volume->nameEnv(), "AUXVOLENV");

  TSend& toReverb = *Track(0).Sends().items(1);
  // With false the call only looks. It has to come before Envelopes, which creates the missing pan
  // envelope.
  EXPECT_EQ(toReverb.GetEnvelope("<PANENV", false), nullptr);
  TEnvelope* pan = toReverb.Envelopes("<PANENV");
  ASSERT_NE(pan, nullptr);
  EXPECT_NE(reinterpret_cast<sim::SimEnvelope*>(pan->Handle())->Chunk().find("PT 0 0.00000 "),
            std::string::npos);
  EXPECT_EQ(pan->Parent(), &toReverb);
  TEnvelope* mute = toReverb.Envelopes("<MUTEENV");
  ASSERT_NE(mute, nullptr);
  // The send is not muted, yet the point is 1: a mute envelope counts the opposite way to the
  // Muted property.
  EXPECT_EQ(mute->Points().items(0)->Value(), 1);
  // For a hardware output no envelope is made, so callers must expect null.
  EXPECT_EQ(Track(0).HardwareOuts().items(0)->Envelopes("<VOLENV"), nullptr);
}

} // namespace
} // namespace qev::ext
