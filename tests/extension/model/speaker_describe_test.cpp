// The spoken sentences of tracks, items, markers, tempo markers and toggles: each row is an object
// state in the simulated project and a set of profile keys against the exact text the screen
// reader receives through the speech path, and the reactions to a missing object.
#include "extension/host/colors.h"
#include "extension/host/configuration.h"
#include "extension/host/language.h"
#include "extension/host/profiles.h"
#include "extension/model/midieditor.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reamidi.h"
#include "extension/model/reaprojectmarkers.h"
#include "extension/model/reastretchmarkers.h"
#include "extension/model/reatakemarkers.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatempomarkers.h"
#include "extension/model/speaker.describe.h"
#include "model_fixture.h"
#include "sim/reaper/sim_midi.h"
#include "tests/extension/host/beep_counter.h"
#include "tests/extension/host/command_views.h"
#include "tests/extension/host/host_test_folder.h"
#include "tests/extension/host/speech_test_support.h"

#include <map>

namespace qev::ext::testing {
namespace {

// Three bars give the word forms: the number picks one for counts, so 1 gives "1 item" and 2 gives
// "2 items", while the on and off entries are picked by gender, where g_neuter takes the third
// form, "turned on". The two colour keys are put together with getColorName instead of being typed
// out, so they follow the name the host gives clrNavy and clrTan.
std::string Language() {
  return "[English]\n"
         "_app_selected=selected\n_app_muted=muted\n_app_soloed=soloed\n_app_armed=armed\n"
         "_app_phase=phase inverted\n_app_free_mode=free mode\n"
         "_app_of_items=%d [item|items|items]\n_app_of_sends=%d [send|sends|sends]\n"
         "_app_of_receives=%d [receive|receives|receives]\n"
         "_app_of_fx=%d [effect|effects|effects]\n"
         "_app_of_envelopes=%d [envelope|envelopes|envelopes]\n"
         "_app_of_takes=%d [take|takes|takes]\n_app_loop=loop\n"
         "_app_all_takes_play=all takes play\n_app_locked=locked\n_app_empty=empty\n"
         "_app_marker=marker\n_app_region=region\n_app_noname=no name\n"
         "_app_tempo=beats per minute\n_app_linear=linear\n_app_nolinear=not linear\n"
         "_app_on=[on|on|turned on]\n_app_off=[off|off|turned off]\n_app_metronome=metronome\n"
         "_app_select_track_first=select a track first\n"
         "_app_select_item_first=select an item first\n"
         "_app_select_event_first=select an event first\n_app_stretch=stretch\n"
         "_app_by_pass=bypassed\n_app_hidden=hidden\n_app_recarmed=armed\n"
         "_app_of_envelope_points=%d [point|points|points]\n_app_pos_minutes=~d min\n"
         "_app_pos_seconds=~d sec\n_app_pos_mlseconds=~d ms\n_app_velocity=velocity\n_app_channel=channel\n_app_" +
         getColorName(clrNavy) + "=navy\n_app_" + getColorName(clrTan) + "=tan\n";
}

using TKeys = std::map<std::string, TConfigValue>;

// Fixture that puts a simulated REAPER, one language, a configuration and a profile behind the
// describe functions. A test loads a project text with Load, chooses what is spoken with Keys,
// calls a describe function and compares Heard with the expected log. Beeps are counted apart in
// Shell, because a refusal can beep without saying a word.
class Describe : public TSpeechTest {
protected:
  void SetUp() override {
    TSpeechTest::SetUp();
    sim::ResetSession();
    // The function table has to be filled from the simulated REAPER before Initialize. A fatal
    // failure here also keeps the test body from running, as GoogleTest skips it when SetUp fails
    // that way.
    ASSERT_TRUE(ImportReaperApi(fReaper.PluginInfo()));
    reaper::Initialize();
    Folder.Write("languages/en.lng", Language());
    lang = std::make_unique<TLang>();
    lang->LoadList();
    ASSERT_TRUE(lang->Init(0));
    // The profile comes last: its folder and the "current" entry of the "profiles" section are in
    // place before TProfile is created.
    TDirs.Profiles = Folder.Path("configurations/profiles");
    conf = std::make_unique<TConfigManager>("qev", Folder.Path("configurations"));
    conf->Sections("main").RegisterParam("beep_enabled", cpBool, true);
    conf->Sections("profiles").RegisterParam("current", cpEnum, 0, true).addEnum("default");
    profile = std::make_unique<TProfile>();
    ModelServices.MultiselectMode = [this] { return Multiselect; };
    UseTolk();
  }
  void TearDown() override {
    // Taken down roughly in reverse of SetUp. The services go first, because the MultiselectMode
    // callback holds this fixture's pointer and must not outlive it; then the project model is
    // closed while the profile, configuration and language still exist, and the simulated session
    // is emptied last.
    ModelServices = {};
    reaper::Finalize();
    profile.reset();
    conf.reset();
    lang.reset();
    sim::ResetSession();
    TSpeechTest::TearDown();
  }

  // The text replaces what the simulated project holds, and a text that does not parse fails with
  // the parser's own message. ASSERT_TRUE in a helper returns from the helper alone, so after such
  // a failure the test body still runs on; read the first failure reported.
  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(sim::Session().CurrentProject().Load(text, error)) << error;
    ++ActionCounter;
  }
  // Every key of the profile's section off, then the given ones.
  void Keys(const std::string& section, const TKeys& keys) {
    // Switching off touches the cpBool parameters alone. A parameter of another type keeps the
    // value an earlier row gave it until the given keys set it again, so a row that depends on
    // such a value has to name it.
    TConfigSection& s = profile->Sections(section);
    for (int i = 0; i < s.Count(); ++i) {
      if (s.Items(static_cast<std::size_t>(i))->Type() == cpBool) {
        s.SetParams(s.Items(static_cast<std::size_t>(i))->Name(), false);
      }
    }
    for (const auto& [key, value] : keys) {
      s.SetParams(key, value);
    }
  }
  // What the screen reader was given since the last call, one text a line.
  std::string Heard() {
    // The log grows for the whole test, so fHeard remembers how much has been handed out and only
    // the tail is returned. Text left unread by one step turns up in the next comparison, which is
    // why an expected silence is checked with an empty string instead of being skipped.
    std::string log = TolkLog();
    std::string heard = log.substr(fHeard);
    fHeard = log.size();
    return heard;
  }
  static TProject& Project() { return *reaper::activeProject(); }

  TTestFolder Folder;
  TBeepCounter Shell;
  bool Multiselect = false;

private:
  sim::SimReaper fReaper{{"/opt/reaper", "/res", {}}};
  std::size_t fHeard = 0;
};

// Builds the log line of one spoken text, with its line end. Several calls can therefore be
// checked at once by joining their lines in order, and a text too many or a lost interrupt flag
// makes the comparison fail.
std::string Said(const std::string& text, bool interrupting = false) {
  return "output \"" + text + "\"" + (interrupting ? " interrupting" : "") + "\n";
}

// Colour is left out of this set on purpose of the blanks: with no colour word between them,
// number and name are two blanks apart, as in "1  Bass".
const TKeys AllTrackKeys = {
    {"speak_mute", true},          {"speak_solo", true},         {"speak_recarmed", true},
    {"speak_phase", true},         {"speak_free_mode", true},    {"speak_number", true},
    {"speak_num_of_items", true},  {"speak_num_of_sends", true}, {"speak_num_of_receives", true},
    {"speak_num_of_fx", true},     {"speak_num_of_envelopes", true}};

// Writes one track chunk. A depth of 1 gives "ISBUS 1 1", which opens a folder; another depth
// gives 0 as the first value. The items are placed one second apart from 0 and are all named x,
// and the lines passed in must bring their own indentation and line ends.
std::string Track(const std::string& name, const std::string& lines, int depth = 0,
                  int items = 0) {
  std::string text = "  <TRACK\n    NAME \"" + name + "\"\n    ISBUS " +
                     std::to_string(depth == 1 ? 1 : 0) + " " + std::to_string(depth) + "\n" +
                     lines;
  for (int i = 0; i < items; ++i) {
    text += "    <ITEM\n      POSITION " + std::to_string(i) + "\n      NAME x\n    >\n";
  }
  return text + "  >\n";
}

// Five tracks cover the states: Bass muted with its phase inverted, Drums muted and soloed as well
// as armed and in free mode, one without a name, an unnamed folder, and Keys, which is selected.
TEST_F(Describe, TrackSentencesFollowTheProfileKeys) {
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n" +
       Track("Bass", "    MUTESOLO 1 0 0\n    IPHASE 1\n", 0, 2) +
       Track("Drums", "    MUTESOLO 1 1 0\n    REC 1 0 1 0 0 0 0 0\n    FREEMODE 1\n", 0, 1) +
       Track("", "", 0, 0) + Track("", "", 1, 0) + Track("Keys", "    SEL 1\n", 0, 3) + ">\n");
  struct Case {
    // A function instead of a pointer, so that the track is looked up when its row runs and the
    // master track fits in the same table.
    std::function<TTrack*()> Track;
    TKeys Keys;
    bool Multiselect;
    bool Mininfo;
    std::string Heard;
  };
  const auto track = [](int index) { return [index] { return Project().tracks(index); }; };
  // Leaving out the state words hangs on "muted" being spoken: Bass with speak_mute off does say
  // "phase inverted", although the track is still muted. The rows for Keys show that a selected
  // track says "selected" only while Multiselect is on, and that the short form drops the item
  // count but keeps the number.
  const Case cases[] = {
      // The number's blank and the name's own stand side by side when no colour comes between.
      // Muted and not soloed: the state words after "muted" are left out.
      {track(0), AllTrackKeys, false, false, "muted 1  Bass 2 items"},
      {track(0), {{"speak_phase", true}, {"speak_number", true}}, false, false,
       "phase inverted 1  Bass"},
      // Muted and soloed: announced as soloed, with the other state words.
      {track(1), AllTrackKeys, false, false, "soloed armed free mode 2  Drums 1 item"},
      {track(4), AllTrackKeys, false, true, "5  Keys"},
      {track(4), AllTrackKeys, true, false, "selected 5  Keys 3 items"},
      {track(4), AllTrackKeys, false, false, "5  Keys 3 items"},
      // An unnamed track that is no folder gets no number; an unnamed folder does (the model
      // names both).
      {track(2), AllTrackKeys, false, false, "3 track"},
      {track(3), AllTrackKeys, false, false, "4  folder"},
      {track(0), {}, false, false, "Bass"},
      {[] { return Project().masterTrack(); }, AllTrackKeys, false, false, "master"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    Keys("track_list", c.Keys);
    Multiselect = c.Multiselect;
    describe::track(c.Track(), c.Mininfo, false);
    EXPECT_EQ(Heard(), Said(c.Heard));
  }
}

// Routing, effect and envelope counts as REAPER would give them for every track and take.
int FakeSends(MediaTrack*, int category) {
  // Category 0 asks for sends and gets 1; the receives are asked for with another category and get
  // 4. The two answers differ so that a mixed-up category shows in the sentence.
  return category == 0 ? 1 : 4;
}
int FakeTrackFx(MediaTrack*) {
  return 2;
}
int FakeTakeFx(MediaItem_Take*) {
  return 2;
}
int FakeEnvelopes(MediaTrack*) {
  return 1;
}

// Keys has items and Pad has none, which isolates the extra blank: "3 items  1 send" against "Pad
// 1 send". The blank belongs to the item count and not to the sends, since it is also there when
// envelopes follow directly, "3 items  1 envelope".
TEST_F(Describe, TheItemCountKeepsTwoBlanksBeforeTheNextCount) {
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n" + Track("Keys", "", 0, 3) + Track("Pad", "") +
       ">\n");
  // ReaperApi is one table shared by the whole program, so a copy is kept and put back before the
  // comparison. The fakes ignore the object they are given, so the master track would also get
  // send and receive counts if it asked for them.
  const TReaperApi saved = ReaperApi;
  ReaperApi.GetTrackNumSends = &FakeSends;
  ReaperApi.TrackFX_GetCount = &FakeTrackFx;
  ReaperApi.CountTrackEnvelopes = &FakeEnvelopes;
  ReaperApi.TakeFX_GetCount = &FakeTakeFx;
  Keys("track_list", AllTrackKeys);
  describe::track(Project().tracks(0));
  describe::track(Project().tracks(1));
  // The master track has no sends or receives to speak of, but its effects and envelopes count.
  describe::track(Project().masterTrack());
  Keys("track_list", {{"speak_num_of_items", true}, {"speak_num_of_envelopes", true}});
  describe::track(Project().tracks(0));
  Keys("item_list", {{"speak_num_of_takes", true}, {"speak_num_of_fx", true}});
  describe::item(Project().tracks(0)->items(0));
  ReaperApi = saved;
  EXPECT_EQ(Heard(), Said("1  Keys 3 items  1 send 4 receives 2 effects 1 envelope") +
                         Said("2  Pad 1 send 4 receives 2 effects 1 envelope") +
                         Said("master 2 effects 1 envelope") + Said("Keys 3 items  1 envelope") +
                         Said("x 1 take 2 effects"));
}

// A colour word takes up the blank pair between number and name: "1 navy Lead" has single blanks
// where an uncoloured track has two. The master track is coloured too, yet says neither colour nor
// number. The last argument of the first call is what makes its text interrupting.
TEST_F(Describe, ColourWordsComeFromTheLanguageTexts) {
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n" + Track("Lead", "") + ">\n");
  Project().tracks(0)->SetColor(clrNavy);
  Project().masterTrack()->SetColor(clrTan);
  Keys("track_list", {{"speak_color", true}, {"speak_number", true}});
  describe::track(Project().tracks(0), false, true);
  describe::track(Project().masterTrack());
  EXPECT_EQ(Heard(), Said("1 navy Lead", true) + Said("master"));
}

TEST_F(Describe, ItemSentencesFollowTheProfileKeys) {
  // The first item is muted, looped and locked. The second has three takes, of which "TAKE SEL"
  // makes the third the active one, so its name and MIDI source are spoken. The third has no take,
  // and with no LOOP line it is still described as looped.
  const std::string items =
      "    <ITEM\n      POSITION 0\n      MUTE 1 0\n      LOOP 1\n      LOCK 1\n"
      "      NAME first\n    >\n"
      "    <ITEM\n      POSITION 1\n      LOOP 1\n      ALLTAKES 1\n      LOCK 1\n      SEL 1\n"
      "      NAME one\n      TAKE\n      NAME two\n      TAKE SEL\n      NAME three\n"
      "      <SOURCE MIDI\n      >\n    >\n"
      "    <ITEM\n      POSITION 2\n    >\n";
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  <TRACK\n    NAME A\n" + items + "  >\n>\n");
  const TKeys all = {{"speak_mute", true},      {"speak_solo", true},
                     {"speak_loop", true},      {"speak_all_takes_play", true},
                     {"speak_locked", true},    {"speak_reverse", true},
                     {"speak_phase", true},     {"speak_number", true},
                     {"speak_num_of_takes", true}, {"speak_num_of_fx", true},
                     {"speak_num_of_envelopes", true}, {"speak_color", 2}};
  struct Case {
    int Item;
    TKeys Keys;
    bool Multiselect;
    bool Mininfo;
    std::string Heard;
  };
  // The third item is coloured tan for both of its rows. With speak_color at 2 the colour stays
  // unspoken, and at 0 "tan" stands before "empty". Each row sets the value itself, so neither
  // depends on the one before.
  TKeys itemColour = all;
  itemColour["speak_color"] = 0;
  const Case cases[] = {
      // Muted: loop and locked are left out.
      {0, all, false, false, "muted 1 first 1 take"},
      {1, all, true, false, "selected loop all takes play locked 2 MIDI three 3 takes"},
      {1, all, false, true, "loop all takes play locked 2 MIDI three"},
      {1, {}, false, false, "MIDI three"},
      // Without a take the parts keep the blanks the rules give.
      {2, all, false, false, "loop 3  empty"},
      {2, itemColour, false, false, "loop 3  tan empty"},
  };
  Project().tracks(0)->items(2)->SetColor(clrTan);
  // The short form of an item keeps the state words, the number and the source type and drops the
  // take count, as the second item's rows show. That item is selected in the project, but
  // "selected" appears only in the row with Multiselect on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    Keys("item_list", c.Keys);
    Multiselect = c.Multiselect;
    describe::item(Project().tracks(0)->items(c.Item), c.Mininfo);
    EXPECT_EQ(Heard(), Said(c.Heard));
  }
}

TEST_F(Describe, MarkersAndRegionsFollowTheMarkerKeys) {
  // The two lines numbered 1 belong together: the region Verse starts at 4 and the unnamed line
  // ends it at 8. Markers and regions are listed apart, so Verse is the first region although two
  // markers stand before it. A name made of blanks counts as no name.
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
       "  MARKER 3 1 Chorus 0 0\n  MARKER 4 2 \"   \" 0 0\n"
       "  MARKER 1 4 Verse 1 0\n  MARKER 1 8 \"\" 1\n>\n");
  TProjectMarker* chorus = Project().projectMarkers().items(0);
  TProjectMarker* blank = Project().projectMarkers().items(1);
  TProjectRegion* verse = Project().projectRegions().items(0);
  ASSERT_NE(verse, nullptr);
  struct Case {
    TProjectMarker* Marker;
    bool AsRegion;
    TKeys Keys;
    // Holds the whole expected log and not just the sentence, because some rows expect silence,
    // which Said cannot express.
    std::string Heard;
  };
  const TKeys all = {{"speak_number", true}, {"speak_type", true}, {"speak_name", true}};
  const Case cases[] = {
      {chorus, false, all, Said("3 marker Chorus")},
      {blank, false, all, Said("4 marker no name")},
      {blank, false, {{"speak_name", true}}, Said("no name")},
      // With every key off nothing at all is spoken.
      {chorus, false, {}, ""},
      {verse, true, all, Said("1 region Verse")},
      // A region given as a marker is described as a marker.
      {verse, false, all, Said("1 marker Verse")},
      // A marker is not a region.
      {chorus, true, all, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    Keys("markers", c.Keys);
    if (c.AsRegion) {
      describe::projectRegion(c.Marker);
    } else {
      describe::projectMarker(c.Marker);
    }
    EXPECT_EQ(Heard(), c.Heard);
  }
  // One beep for the whole table: it comes from the marker handed over as a region. Having every
  // key off is silent but is not treated as a missing object, so that row adds no beep.
  EXPECT_EQ(Shell.Beeps, 1);
}

TEST_F(Describe, TempoMarkersSayTheirSignatureOnlyWhenTheyHaveOne) {
  // The last value of the second point packs its signature: 262147 is 4 * 65536 + 3, spoken as
  // 3/4. The first point has no such value and says no signature. The value after the tempo is the
  // shape, where 1 is spoken as "not linear" and 0 as "linear".
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  <TEMPOENVEX\n"
       "    PT 0 120 1\n    PT 4 90.5 0 262147\n  >\n>\n");
  TTempoMarker* first = Project().tempoMarkers().items(0);
  TTempoMarker* second = Project().tempoMarkers().items(1);
  describe::tempoMarker(first);
  describe::tempoMarker(second);
  // The short form stops after the tempo, so signature and shape are both gone. Tempos are spoken
  // with two decimals, 90.5 as "90.50".
  describe::tempoMarker(second, true);
  EXPECT_EQ(Heard(), Said("120.00 beats per minute not linear") +
                         Said("90.50 beats per minute 3/4 linear") +
                         Said("90.50 beats per minute"));
}

// The describe functions take a general object and check its kind themselves, so a wrong kind is
// answered like a null one. Tracks and items add a spoken request to the beep, and the interrupt
// flag is passed on to that request.
TEST_F(Describe, AMissingObjectBeepsAndAsksToSelectOneFirst) {
  Load("<REAPER_PROJECT 0.1 \"7.0/test\" 0\n" + Track("A", "") + ">\n");
  describe::track(nullptr, false, true);
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(Heard(), Said("select a track first", true));
  // A track is no item.
  describe::item(Project().tracks(0));
  EXPECT_EQ(Shell.Beeps, 2);
  EXPECT_EQ(Heard(), Said("select an item first"));
  // A project marker and a tempo marker are refused with a beep each and no words, which brings
  // the running count from 2 to 4. A missing toggle does neither, so the count stays, and the
  // empty log at the end covers all three calls.
  describe::projectMarker(nullptr);
  describe::tempoMarker(Project().tracks(0));
  EXPECT_EQ(Shell.Beeps, 4);
  describe::toggle(nullptr);
  EXPECT_EQ(Shell.Beeps, 4);
  EXPECT_EQ(Heard(), "");
}

TEST_F(Describe, TogglesSayTheirStateAndName) {
  // The plain command is no toggle, so its Short text is spoken without a state. The other one is
  // on, and its ToggleText serves when the caller gives no description.
  TTableCommand plain;
  plain.Short = "Go to next track";
  TTableCommand metronome;
  metronome.Toggled = true;
  metronome.On = true;
  metronome.ToggleText = "metronome";
  struct Case {
    const TCommandView* Command;
    bool Names;
    std::string Desc;
    TGender Gender;
    std::string Heard;
  };
  // With names off the state stands alone and takes the third form, "turned on", even though
  // g_male is passed. With names on the gender decides: g_neuter gives "turned on metronome" and
  // g_male "on metronome".
  const Case cases[] = {
      {&plain, true, "", g_male, "Go to next track"},
      {&metronome, false, "metronome", g_male, "turned on"},
      {&metronome, true, "metronome", g_neuter, "turned on metronome"},
      {&metronome, true, "", g_male, "on metronome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    // Set directly and not through Keys, which would also switch off the other cpBool parameters
    // of the "main" section.
    profile->Sections("main").SetParams("speak_toggle_names", c.Names);
    describe::toggle(c.Command, c.Desc, c.Gender);
    EXPECT_EQ(Heard(), Said(c.Heard));
  }
}

// Without a gender the first form is used, and without a description the state stands alone with
// no trailing blank. The fourth argument makes the text interrupting.
TEST_F(Describe, OnOffSaysTheStateAndTheDescriptionsText) {
  describe::onoff(true, "metronome");
  describe::onoff(false, "metronome", g_neuter, true);
  describe::onoff(true);
  EXPECT_EQ(Heard(), Said("on metronome") + Said("turned off metronome", true) +
                         Said("on"));
}

// An item at 10 s playing at rate 1 with three stretch markers: one at its source, one moved
// half a second later and one moved a second earlier; and two take markers, one without a name.
const std::string TakePartsProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                     "  TEMPO 120 4 4\n"
                                     "  <TRACK\n"
                                     "    <ITEM\n"
                                     "      POSITION 10\n"
                                     "      LENGTH 8\n"
                                     "      NAME clip\n"
                                     "      SM 1 1 + 2.5 2 + 4 5\n"
                                     "      TKM 3 Verse 0\n"
                                     "      TKM 6 \"\" 0\n"
                                     "      <SOURCE WAVE\n"
                                     "        FILE a.wav\n"
                                     "      >\n"
                                     "    >\n"
                                     "  >\n"
                                     ">\n";

// An SM pair is the position followed by the source position, and the shift is the first minus the
// second: 2.5 - 2 gives "+500 ms." and 4 - 5 gives "-1 sec. 0 ms.", with the sign spoken once in
// front.
TEST_F(Describe, StretchMarkersSayHowFarTheyMovedFromTheirSource) {
  Load(TakePartsProject);
  TTake& take = *Project().tracks(0)->items(0)->activeTake();
  TStretchMarkers& markers = take.StretchMarkers();
  ASSERT_EQ(markers.Count(), 3);
  struct Case {
    int Marker;
    bool Onlyshift;
    bool Number;
    std::string Heard;
  };
  // The word "marker" comes and goes with the number key. Onlyshift drops both for a marker that
  // has moved, but an unmoved one keeps "1 marker", because it has no shift to say instead.
  const Case cases[] = {
      {0, false, true, "1 marker"},
      {0, true, true, "1 marker"},
      // Nothing else to say: the length of zero stands for it.
      {0, true, false, "0 ms."},
      {0, false, false, "0 ms."},
      {1, false, true, "2 marker +500 ms. stretch"},
      {1, true, true, "+500 ms. stretch"},
      {2, false, false, "-1 sec. 0 ms. stretch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    Keys("markers", {{"speak_number", c.Number}});
    describe::stretchMarker(markers.items(c.Marker), c.Onlyshift);
    EXPECT_EQ(Heard(), Said(c.Heard));
  }
  // A take marker is not a stretch marker: it is refused with a beep and without words.
  describe::stretchMarker(take.TakeMarkers().items(0));
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(Heard(), "");
}

TEST_F(Describe, TakeMarkersWithoutANameAreCalledMarkers) {
  Load(TakePartsProject);
  TTakeMarkers& markers = Project().tracks(0)->items(0)->activeTake()->TakeMarkers();
  ASSERT_EQ(markers.Count(), 2);
  markers.items(0)->SetColor(clrNavy);
  struct Case {
    int Marker;
    TKeys Keys;
    std::string Heard;
  };
  const TKeys all = {
      {"speak_number", true}, {"speak_color", true}, {"speak_type", true}, {"speak_name", true}};
  // The type word fills in for a missing name: the first marker with every key on is "1 navy
  // Verse" without "marker", while the second becomes "2 marker". Unlike a project marker, an
  // unnamed take marker asked for its name alone stays silent and does not say "no name".
  const Case cases[] = {
      {0, all, Said("1 navy Verse")},
      {1, {{"speak_number", true}, {"speak_type", true}, {"speak_name", true}},
       Said("2 marker")},
      {1, {{"speak_name", true}}, ""},
      {0, {{"speak_type", true}}, Said("marker")},
      {0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    Keys("markers", c.Keys);
    describe::takeMarker(markers.items(c.Marker));
    EXPECT_EQ(Heard(), c.Heard);
  }
  // The count of one also shows that the two silent rows above did not beep; only the missing
  // marker does.
  describe::takeMarker(nullptr);
  EXPECT_EQ(Shell.Beeps, 1);
}

// A volume envelope with three points and two automation items (pooled), a muted looping one of
// two points and one without points and neither, a hidden
// and armed pan envelope with one point, and a bypassed width envelope without points.
const std::string EnvelopePartsProject = "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n"
                                         "  TEMPO 120 4 4\n"
                                         "  <POOLEDENV\n"
                                         "    ID 1\n"
                                         "    NAME Swell\n"
                                         "    PT 0 0.25 0\n"
                                         "    PT 1 0.75 0\n"
                                         "  >\n"
                                         "  <POOLEDENV\n"
                                         "    ID 2\n"
                                         "    NAME Rise\n"
                                         "  >\n"
                                         "  <TRACK\n"
                                         "    NAME Lead\n"
                                         "    <VOLENV2\n"
                                         "      ACT 1 -1\n"
                                         "      VIS 1 1 1\n"
                                         "      ARM 0\n"
                                         "      DEFSHAPE 0 -1 -1\n"
                                         "      POOLEDENVINST 1 4 2 0 1 0 0 1 1 0 0 1 1\n"
                                         "      POOLEDENVINST 2 8 2 0 1 0 0 1 0 0 0 1 0\n"
                                         "      PT 0 1 0\n"
                                         "      PT 2 0.5 5 0 1 0 0.3\n"
                                         "      PT 4 0.8 0\n"
                                         "    >\n"
                                         "    <PANENV2\n"
                                         "      ACT 1 -1\n"
                                         "      VIS 0 1 1\n"
                                         "      ARM 1\n"
                                         "      DEFSHAPE 2 -1 -1\n"
                                         "      PT 1 0 0\n"
                                         "    >\n"
                                         "    <WIDTHENV2\n"
                                         "      DEFSHAPE 0 -1 -1\n"
                                         "    >\n"
                                         "  >\n"
                                         ">\n";

// Keys is not called here, so the rows run with the profile's starting values. The volume envelope
// counts its own three points, not those inside its automation items, and the width envelope shows
// that a count of zero is left out.
TEST_F(Describe, EnvelopesSayTheirStateNameAndCounts) {
  Load(EnvelopePartsProject);
  TEnvelopes& envelopes = Project().tracks(0)->Envelopes();
  struct Case {
    int Envelope;
    bool Mininfo;
    std::string Heard;
  };
  const Case cases[] = {
      {0, false, "Volume 2 items 3 points"},
      {0, true, "Volume"},
      {1, false, "hidden armed Pan 1 point"},
      // Bypassed: whether it is shown or armed is not said.
      {2, false, "bypassed Width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    describe::envelope(envelopes.items(c.Envelope), c.Mininfo);
    EXPECT_EQ(Heard(), Said(c.Heard));
  }
}

TEST_F(Describe, AutomationItemsAndPointsFollowTheirKeys) {
  Load(EnvelopePartsProject);
  TEnvelope& volume = *Project().tracks(0)->Envelopes().items(0);
  // The first value of a POOLEDENVINST line refers to the ID of a POOLEDENV block, which supplies
  // the name and the points: 1 leads to Swell with two points, 2 to Rise with none. Muting and
  // looping belong to the instance.
  TEItem& item = *volume.Items().items(0);
  describe::envelopeItem(&item);
  describe::envelopeItem(&item, true);
  item.SetSelected(true);
  Multiselect = true;
  describe::envelopeItem(&item);
  Multiselect = false;
  // An item without points says so too.
  describe::envelopeItem(volume.Items().items(1));
  EXPECT_EQ(Heard(), Said("muted loop Swell 2 points") + Said("muted loop Swell") +
                         Said("selected muted loop Swell 2 points") + Said("Rise 0 points"));

  struct Case {
    int Point;
    TKeys Keys;
    bool Mininfo;
    std::string Heard;
  };
  const TKeys all = {{"speak_number", true}, {"speak_shape", true}};
  // The value 0.5 is an amplitude, spoken in decibels: 20 * log10(0.5) is about -6.02. Shape 5 is
  // spoken as "bezier", and the index 1 as number 2. The short form leaves out number and shape
  // even when their keys are on.
  const Case cases[] = {
      {1, all, false, "2 -6.02 dB bezier"},
      {1, all, true, "-6.02 dB"},
      {1, {}, false, "-6.02 dB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    Keys("point_list", c.Keys);
    describe::envelopePoint(volume.Points().items(c.Point), c.Mininfo);
    EXPECT_EQ(Heard(), Said(c.Heard));
  }
  // Missing envelopes and their parts say nothing.
  describe::envelope(nullptr);
  // An envelope is no automation item. Here a wrong or missing object gives neither a beep nor a
  // request, in contrast to tracks, items and markers.
  describe::envelopeItem(&volume);
  describe::envelopePoint(nullptr);
  EXPECT_EQ(Heard(), "");
  EXPECT_EQ(Shell.Beeps, 0);
}

// A MIDI item with two notes on channel 3 (the second muted and selected), one on channel 1, a
// controller, a poly aftertouch and a text event.
std::string MidiProject() {
  sim::SimMidiEvents events;
  // Each row holds start and end in ticks, channel, pitch and velocity, and its last two values
  // are set for the muted and selected note. Channels count from 0 here and from 1 in speech, so 2
  // is spoken as "3 channel".
  events.Notes = {{0, 480, 2, 60, 100, 0, false, false},
                  {480, 960, 2, 62, 90, 0, true, true},
                  {960, 1440, 0, 64, 80, 0, false, false}};
  events.CCs = {{0, 0xB0, 2, 7, 100, 1, 0, false, false},
                {480, 0xA0, 2, 60, 50, 1, 0, false, false}};
  events.Texts = {{0, 1, "hello", false, false}};
  // With 960 ticks to the quarter note the source ends after four quarter notes, well behind the
  // last note's end at 1440.
  events.EndPosition = 4 * 960;
  events.HasEnd = true;
  return "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  TEMPO 120 4 4\n  <TRACK\n"
         "    <ITEM\n      POSITION 0\n      LENGTH 8\n      NAME clip\n"
         "      <SOURCE MIDI\n        HASDATA 1 960 QN\n" +
         sim::WriteMidiEvents(events, "        ") + "      >\n    >\n  >\n>\n";
}

TEST_F(Describe, MidiEventsSpeakTheirChannelOnlyWhenItChanges) {
  Load(MidiProject());
  // The fixture does not register this parameter, so it is added before the later step switches it
  // on. It lives in the configuration, whereas the speak keys below belong to the profile.
  conf->Sections("midi_editor").RegisterParam("cc_lane_snap", cpBool, false);
  TMIDI& midi = *Project().tracks(0)->items(0)->activeTake()->Midi();
  // Notes named by their pitch number alone.
  profile->Sections("midi_editor").SetParams("speak_duration", 3);
  profile->Sections("midi_editor").SetParams("speak_note", 1);
  Keys("midi_editor", {{"speak_mute", true},
                       {"speak_number", true},
                       {"speak_velocity", true},
                       {"speak_channel", true},
                       {"speak_shape", true}});
  // The channel last spoken is kept outside the fixture and survives from one test to the next. No
  // channel is -1, so the first event has to say its own.
  describe::LastSpokenMidiChannel = -1;
  struct Case {
    std::function<TMidiEvent*()> Event;
    bool Mininfo;
    bool Multiselect;
    std::string Heard;
  };
  // The lambdas hold midi by reference and the index by value, so they are valid while this test
  // runs and fetch the event afresh for each row.
  const auto note = [&midi](int index) { return [&midi, index] { return midi.Notes(index); }; };
  const auto cc = [&midi](int index) { return [&midi, index] { return midi.CCs(index); }; };
  // The order of the rows is part of the test. Note 2 is on channel 1: its short form comes first,
  // and had that stored the channel, the full form after it would not say "1 channel". The first
  // controller then says "3 channel" because the last one spoken was 1, and the aftertouch on the
  // same channel leaves it out.
  const Case cases[] = {
      // The first event described says its channel; the next on the same channel does not.
      {note(0), false, false, "1 60 100 velocity 3 channel"},
      {note(1), false, true, "selected muted 2 62 90 velocity"},
      // The short form neither speaks nor remembers the channel.
      {note(2), true, false, "3 64"},
      {note(2), false, false, "3 64 80 velocity 1 channel"},
      {cc(0), false, false, "1 7 cc: 100 value linear 3 channel"},
      // The short form leaves out the controller's name.
      {cc(0), true, false, "1: 100 value"},
      // Poly aftertouch has no shape to speak of.
      {cc(1), false, false, "2 poly aftertouch  60: 50 value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Heard);
    Multiselect = c.Multiselect;
    describe::midiEvent(c.Event(), c.Mininfo);
    EXPECT_EQ(Heard(), Said(c.Heard));
  }
  // With the lane snap on, the lane names the controller.
  conf->Sections("midi_editor").SetParams("cc_lane_snap", true);
  // The channel is missing here because the controller rows above already spoke it, not because of
  // the lane snap.
  describe::midiEvent(midi.CCs(0));
  EXPECT_EQ(Heard(), Said("1: 100 value linear"));
  // A text event has no sentence; no event at all asks to select one.
  describe::midiEvent(midi.TextSysExs(0));
  EXPECT_EQ(Shell.Beeps, 0);
  EXPECT_EQ(Heard(), "");
  describe::midiEvent(nullptr, false, true);
  EXPECT_EQ(Shell.Beeps, 1);
  EXPECT_EQ(Heard(), Said("select an event first", true));
}

} // namespace
} // namespace qev::ext::testing
