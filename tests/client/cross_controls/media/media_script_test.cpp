// Pictures, texts and sounds as the service's scripts reach them: default properties, the
// generic members, the constants, and a picture drawn on by a script procedure.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/image_manager.h"
#include "client/cross_controls/media.script.h"
#include "client/cross_controls/text_manager.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"
#include "tests/client/cross_controls/media/animation_stubs.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// Runs short scripts against picture, sound and text caches and reads the result from the script
// variable `r`. The script types are registered once in the global parser, with a static painter
// that outlasts the single tests. Each Run makes a new parser but binds the fixture's own caches,
// so what one script leaves in them is seen by the next within the same test.
TPainter& ClientPainter() {
  static TPainter painter;
  return painter;
}

class MediaScriptTest : public ::testing::Test {
protected:
  MediaScriptTest() {
    // The fixture is built anew for each test, but the static's initializer runs once per process,
    // so the shared global parser is not registered twice.
    static const bool done = [] {
      THtScriptParser& g = GetScriptGlobal();
      RegisterControlScript(g);
      RegisterContainerScript(g);
      RegisterPanelScript(g);
      RegisterImageScript(g, ClientPainter());
      RegisterTextScript(g);
      RegisterAudioScript(g);
      RegisterAnimationScript(g);
      return true;
    }();
    (void)done;
  }
  Variant Run(const std::u16string& text) {
    // The previous parser is dropped here; the new one stays after the run, so its variables can
    // still be read.
    fParser = std::make_unique<THtScriptParser>(text);
    fParser->SetObj(u"Image", &fImages);
    fParser->SetObj(u"Audio", &fAudio);
    fParser->SetObj(u"Text", &fTexts);
    fParser->Run();
    return fParser->GetVar(u"r");
  }

  TImageManager fImages;
  TAudioManager fAudio;
  TTextManager fTexts;
  // Declared last and so destroyed first, before the caches its scripts were bound to.
  std::unique_ptr<THtScriptParser> fParser;
};

TEST_F(MediaScriptTest, SoundsByDefaultPropertyWithTheirGenericMembers) {
  EXPECT_EQ(Run(u"r := SND_CLICK + '|' + snd_voice_message; ").ToText(),
            u"click.ogg|voice_message.ogg");
  // The pan of 5 is out of range, yet the volume of 0.5 is taken. The second script has a new
  // parser and finds the value in the cached sound.
  EXPECT_EQ(Run(u"Audio[SND_CLICK].Play(true, 0.5, 5); "
                u"r := Audio['click.ogg'].Volume; ")
                .AsDouble(),
            0.5);
  EXPECT_EQ(Run(u"r := Audio[SND_CLICK].isInit and not Audio[SND_CLICK].isPlay;").AsBoolean(),
            true);
  // Pan reads 0.25 right after the call, without waiting for the slide's 100.
  EXPECT_EQ(Run(u"Audio['a.ogg'].SlidePan(0.25, 100); r := Audio['a.ogg'].Pan; ").AsDouble(), 0.25);
  // Only click.ogg and a.ogg: repeated access by constant or by file name reuses the entry.
  EXPECT_EQ(fAudio.Count(), 2u);
  EXPECT_EQ(Run(u"r := LOOP_STEREO; ").AsInt64(), 4);
}

// Every standard sound's constant, in any case, names its own file, and each reaches a sound of
// its own in the cache.
TEST_F(MediaScriptTest, EachStandardSoundConstantReachesItsOwnSound) {
  size_t sounds = 0;
  for (const TSoundName& sound : StandardSounds) {
    const std::u16string constant(sound.Constant);
    SCOPED_TRACE(common::Utf16ToUtf8(constant));
    EXPECT_EQ(Run(u"r := " + LowerAscii(constant) + u";").ToText(), sound.File);
    // Stop is called just to reach the sound, which creates its entry. Two constants sharing a key
    // would leave the count behind.
    Run(u"Audio[" + constant + u"].Stop;");
    EXPECT_EQ(fAudio.Count(), ++sounds);
  }
}

TEST_F(MediaScriptTest, APictureDrawnOnByAScriptProcedure) {
  // The width is read before Resize, hence 8 and then 4. Both Memory calls name the same picture.
  const Variant r = Run(u"procedure Draw(p: TPainter);\n"
                        u"begin\n"
                        u"  p.Style := psFill; p.Color := clrWhite; p.drawRectangle(0, 0, 3, 3);\n"
                        u"end;\n"
                        u"  b := Image.Memory(8, 8, 'hand#1').modify(@Draw, true);\n"
                        u"  r := IntToStr(b.Width) + ' ' + IntToStr(Image.Memory(8, 8, "
                        u"'hand#1').Resize(4, 4).Width);\n");
  EXPECT_EQ(r.ToText(), u"8 4");
  // The key holds the requested size, so 8 x 8 still finds the picture that is now 4 wide, and the
  // count stays 1.
  const TBitMapImageRef picture = fImages.Memory(8, 8, u"hand#1");
  EXPECT_TRUE(picture->Modified());
  EXPECT_EQ(fImages.Count(), 1u);
}

TEST_F(MediaScriptTest, TextsAndAMissingPicture) {
  // With the prefix off, the text is stored under its full name; switched on again, the script's
  // 'Rules.txt' reaches that entry. Exists answers false for the bare name all the same.
  fTexts.fDataPrefix = false;
  fTexts.items(u"dat/rules.txt").Add(u"no cheating");
  fTexts.fDataPrefix = true;
  EXPECT_EQ(Run(u"r := Text['Rules.txt'][0]; ").ToText(), u"no cheating");
  EXPECT_EQ(Run(u"r := Text.Exists('rules.txt'); ").AsBoolean(), false);
  EXPECT_ANY_THROW(Run(u"r := Image['nothing.png'].Width; "));
  // The failed load left no entry behind.
  EXPECT_EQ(fImages.Count(), 0u);
}

TEST_F(MediaScriptTest, TheContainersAnimationManager) {
  testing::TAnimationScene scene;
  scene.Item(u"a", {0, 0, 20, 20});
  scene.Item(u"b", {100, 0, 20, 20});
  // Create on the same container returns the same manager, and setSource with nil gives nil. The
  // move is never started, so it stays in the list to be inspected below.
  fParser = std::make_unique<THtScriptParser>(
      u"m := TAnimationManager.Create(main);\n"
      u"a := m.ChangePosition(main.find('a'), main.find('b'), true);\n"
      u"r := (m = TAnimationManager.Create(main)) and not m.senderExists(main, 0) and "
      u"(m.setSource(main, main.find('a'), nil) = nil);\n");
  fParser->SetObj(u"main", &scene.Interf);
  fParser->Run();
  EXPECT_TRUE(fParser->GetVar(u"r").AsBoolean());
  TAnimationManager& manager = scene.Manager();
  ASSERT_EQ(manager.Items().size(), 1u);
  EXPECT_TRUE(manager.Items()[0]->fEffect);
  EXPECT_TRUE(manager.Items()[0]->fPrepared);
  // The parser holds the scene's interface as `main`, and the scene ends with this body, before
  // the fixture's members do.
  fParser.reset();
}

} // namespace
} // namespace qev::client
