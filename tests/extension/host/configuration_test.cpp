/*
 * Checks how settings pass between typed values, their text and the ini file on disk. A
 * TConfigManager hands out sections, a section registers parameters, Load fills them from the file
 * and Save writes back those that differ from their defaults. Parameters have to be registered
 * before the Load that is to read them. The tests of single values need no file, those on the
 * fixture work in a test folder and can record change events, and the last ones drive TIniDocument
 * directly.
 */
#include "extension/host/configuration.h"
#include "extension/host/configuration.ini.h"
#include "tests/common/utf16_bytes.h"
#include "tests/common/write_fault.h"
#include "tests/extension/host/host_test_folder.h"

#include <clocale>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qev::ext {
namespace {

using common::testing::TByteOrder;
using common::testing::TByteOrderMark;
using common::testing::Utf16Bytes;
using testing::TTestFolder;

// One recorded change: the parameter's name, the old value the event carried and the value the
// parameter held at that moment.
struct TEvent {
  std::string Param;
  TConfigValue Old;
  TConfigValue Now;
};

// Ties a manager named "qev" to a test folder, where its file is configurations/qev.ini. Tests
// write that file, load or save, and then compare its exact bytes or the recorded events.
class ConfigurationTest : public ::testing::Test {
protected:
  TTestFolder fFolder;
  TConfigManager fConf{"qev"};
  std::vector<TEvent> fEvents;

  // Registers a parameter whose changes land in fEvents. The new value is read from the parameter
  // during the event, so the record shows what a listener would see, not what the caller passed.
  TConfigParam& Register(std::string_view section, std::string_view name, TConfigParamType type,
                         const TConfigValue& def) {
    TConfigParam& param = fConf.Sections(section).RegisterParam(name, type, def, true);
    param.OnChanged = [this](TConfigParam& p, const TConfigValue& old) {
      fEvents.push_back({p.Name(), old, p.Value()});
    };
    return param;
  }

  std::string IniText() const { return fFolder.Read("configurations/qev.ini"); }
};

TEST(ConfigurationValues, EachTypeWritesAndReadsItsText) {
  TConfigManager manager("codec");
  TConfigSection& section = manager.Sections("s");
  struct Case {
    TConfigParamType type;
    TConfigValue def, value;
    std::string text;
  };
  // Unsigned values are written through a signed 32-bit number, so 4294967295 becomes "-1" and has
  // to read back as the same unsigned value.
  const Case cases[] = {
      {cpBool, false, true, "1"},
      {cpBool, true, false, "0"},
      {cpInt, 0, std::int32_t{-42}, "-42"},
      {cpUint, std::uint32_t{0}, std::uint32_t{4294967295u}, "-1"},
      {cpUint, std::uint32_t{0}, std::uint32_t{7}, "7"},
      {cpFloat, 0.0, 0.1, "0.1"},
      {cpFloat, 0.0, -1234.5, "-1234.5"},
      {cpStr, std::string("x"), std::string("a=b; c"), "a=b; c"},
  };
  for (const auto& c : cases) {
    // The case's position in the array makes the name unique. A repeated name would give back the
    // earlier parameter with its old type.
    TConfigParam& param = section.RegisterParam("p" + std::to_string(&c - cases), c.type, c.def);
    param.SetValue(c.value);
    EXPECT_EQ(param.ValueToText(), c.text);
    const TConfigValue back = param.TextToValue(c.text);
    EXPECT_TRUE(SameValue(back, c.value)) << c.text;
  }
  // Fifteen significant digits, as the files have always held them.
  TConfigParam& third = section.RegisterParam("third", cpFloat, 0.0);
  third.SetValue(1.0 / 3.0);
  EXPECT_EQ(third.ValueToText(), "0.333333333333333");
}

TEST(ConfigurationValues, BadOrMissingTextsFallBackToTheDefault) {
  TConfigManager manager("codec");
  TConfigSection& section = manager.Sections("s");
  struct Case {
    TConfigParamType type;
    TConfigValue def;
    std::optional<std::string> text;
    TConfigValue expected;
  };
  // A missing key and an empty text differ for strings: the first gives the default, the second is
  // a real empty value. Numbers that do not fit 32 bits fall back to the default, while "-2" read
  // as unsigned wraps to 4294967294.
  const Case cases[] = {
      {cpBool, true, std::nullopt, true},
      {cpBool, true, "", true},
      {cpBool, true, "yes", false}, // only a leading "1" is true
      {cpBool, false, "1abc", true},
      {cpInt, 5, "twelve", 5},
      {cpInt, 5, "99999999999", 5},
      {cpInt, 5, " 12 ", 12},
      {cpUint, std::uint32_t{3}, "-2", std::uint32_t{4294967294u}},
      {cpFloat, 2.5, "abc", 2.5},
      {cpFloat, 2.5, "1,75", 1.75}, // written under a comma locale by an older version
      {cpFloat, 2.5, "1.75", 1.75},
      {cpFloat, 2.5, "nan", 2.5},
      {cpFloat, 2.5, "inf", 2.5},
      {cpUint, std::uint32_t{3}, "x", std::uint32_t{3}},
      {cpStr, std::string("d"), std::nullopt, std::string("d")},
      {cpStr, std::string("d"), "", std::string("")},
  };
  for (const auto& c : cases) {
    TConfigParam& param = section.RegisterParam("p" + std::to_string(&c - cases), c.type, c.def);
    EXPECT_TRUE(SameValue(param.TextToValue(c.text), c.expected))
        << "case " << (&c - cases) << ": " << ValueAsString(param.TextToValue(c.text));
  }
}

TEST(ConfigurationValues, EnumerationsReadByItemNamePartOrValuePart) {
  TConfigManager manager("codec");
  TConfigParam& plain = manager.Sections("s").RegisterParam("mode", cpEnum, 1);
  // An item is either "name=value" or a bare name. Both parameters share the items and differ in
  // which part they read and write.
  plain.Enums = {"Basic=basic_v2", "Advanced=adv", "none"};
  // Its default is 2, an index that no matching text below gives, so a failed match can be told
  // from a found one.
  TConfigParam& byValue = manager.Sections("s").RegisterParam("current", cpEnum, 2);
  byValue.Enums = plain.Enums;
  byValue.SaveValuePart = true;
  struct Case {
    TConfigParam* param;
    std::string text;
    std::int32_t index;
  };
  const Case cases[] = {
      {&plain, "advanced=ADV", 1}, // the whole item, any case
      {&plain, " ADVANCED ", 1},   // the name part, any case
      {&plain, "NONE", 2},
      {&plain, "adv", 1}, // no name matches: the default
      {&plain, "", 1},
      {&byValue, "adv", 1}, // the value part, exactly
      {&byValue, "ADV", 2},
      {&byValue, "Basic", 2}, // the name part does not count here
      {&byValue, "basic=basic_v2", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueAsInt(c.param->TextToValue(c.text)), c.index) << c.text;
  }
  plain.SetValue(1);
  byValue.SetValue(0);
  // Saving writes the part that reading looks for: the name for plain, the value for byValue.
  EXPECT_EQ(plain.ValueToText(), "Advanced");
  EXPECT_EQ(byValue.ValueToText(), "basic_v2");
}

TEST(ConfigurationValues, SetsReadMemberNamesInAnyCaseAndSpacing) {
  TConfigManager manager("codec");
  // A member's bit follows its position: mute 1, solo 2, arm 4. The default 4 is therefore "arm".
  TConfigParam& set = manager.Sections("s").RegisterParam("flags", cpSet, std::uint32_t{4});
  set.addEnums({"Mute", " solo ", "arm"});
  EXPECT_EQ(set.Enums, (std::vector<std::string>{"mute", "solo", "arm"}));
  // "{ MUTE , Arm }" gives 1 + 4 = 5. Empty braces mean the empty set, whereas an empty text means
  // the default. Unknown members are dropped and the others kept, and the braces may be left out.
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"{ MUTE , Arm }", 5}, {"{}", 0}, {"", 4}, {"solo,unknown", 2}, {"{nothing}", 0},
  };
  for (const auto& [text, mask] : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(ValueAsInt(set.TextToValue(text))), mask) << text;
  }
  set.SetValue(std::uint32_t{3});
  EXPECT_EQ(set.ValueToText(), "{mute,solo}");
  set.SetValue(std::uint32_t{0});
  EXPECT_EQ(set.ValueToText(), "{}");
}

TEST_F(ConfigurationTest, SaveDropsKeysEqualToTheirDefaultAndKeepsForeignOnes) {
  fFolder.Write("configurations/qev.ini",
                "; kept comment\r\n[Main]\r\nEnabled=0\r\nother_program=42\r\n\r\n"
                "[foreign]\r\nx=1\r\n");
  Register("main", "enabled", cpBool, true);
  Register("main", "volume", cpInt, 10);
  ASSERT_TRUE(fConf.Load());
  EXPECT_FALSE(ValueAsBool(fConf.Sections("main").GetParams("enabled")));

  // Back at its default, so the save has to remove the line "Enabled=0" although the file spells
  // the key differently.
  fConf.Sections("main").SetParams("enabled", true);
  fConf.Sections("main").SetParams("volume", 11);
  ASSERT_TRUE(fConf.Save());
  // The new key goes to the end of its section, before the blank line, and the section keeps its
  // own spelling.
  EXPECT_EQ(IniText(), "; kept comment\r\n[Main]\r\nother_program=42\r\nvolume=11\r\n\r\n"
                       "[foreign]\r\nx=1\r\n");

  // At the default again, so the line just written disappears while the section and the other
  // program's key stay.
  fConf.Sections("main").SetParams("volume", 10);
  ASSERT_TRUE(fConf.Save());
  EXPECT_EQ(IniText(), "; kept comment\r\n[Main]\r\nother_program=42\r\n\r\n[foreign]\r\nx=1\r\n");
}

TEST_F(ConfigurationTest, LoadRaisesEventsWithTheNewValueOnlyForChanges) {
  fFolder.Write("configurations/qev.ini", "[main]\r\nvolume=7\r\n");
  Register("main", "volume", cpInt, 10);
  Register("main", "name", cpStr, std::string("x"));
  ASSERT_TRUE(fConf.Load());
  // "name" is missing from the file and keeps its default, so it raises nothing.
  ASSERT_EQ(fEvents.size(), 1u);
  EXPECT_EQ(fEvents[0].Param, "volume");
  // During a load the event carries the value just read, as the parameter does.
  EXPECT_EQ(ValueAsInt(fEvents[0].Old), 7);
  EXPECT_EQ(ValueAsInt(fEvents[0].Now), 7);

  fEvents.clear();
  ASSERT_TRUE(fConf.Save());
  // The forced load reads every parameter again, but the file holds what was saved, so nothing has
  // changed.
  ASSERT_TRUE(fConf.Load(true));
  EXPECT_TRUE(fEvents.empty());

  // A value set since the last save is owed its event even when the file holds the same value.
  fConf.Sections("main").SetParams("volume", 8);
  ASSERT_EQ(fEvents.size(), 1u);
  // Outside a load the event does carry the previous value, 7 here.
  EXPECT_EQ(ValueAsInt(fEvents[0].Old), 7);
  fEvents.clear();
  fFolder.Write("configurations/qev.ini", "[main]\r\nvolume=8\r\n");
  ASSERT_TRUE(fConf.Load());
  ASSERT_EQ(fEvents.size(), 1u);
  EXPECT_EQ(ValueAsInt(fEvents[0].Now), 8);
}

TEST_F(ConfigurationTest, PlainLoadReadsOnlyParametersRegisteredSinceTheLastOne) {
  fFolder.Write("configurations/qev.ini", "[main]\r\na=1\r\nb=2\r\n");
  Register("main", "a", cpInt, 0);
  ASSERT_TRUE(fConf.Load());
  // The file changes for both keys, but "a" was read by the first load, so the next plain load
  // takes "b" alone and leaves "a" at 1.
  fFolder.Write("configurations/qev.ini", "[main]\r\na=5\r\nb=6\r\n");
  Register("main", "b", cpInt, 0);
  ASSERT_TRUE(fConf.Load());
  EXPECT_EQ(ValueAsInt(fConf.Sections("main").GetParams("a")), 1);
  EXPECT_EQ(ValueAsInt(fConf.Sections("main").GetParams("b")), 6);
  // The argument true asks for all parameters to be read again, including those already loaded.
  ASSERT_TRUE(fConf.Load(true));
  EXPECT_EQ(ValueAsInt(fConf.Sections("main").GetParams("a")), 5);
}

TEST_F(ConfigurationTest, QuietManagersRaiseNoEvents) {
  Register("main", "volume", cpInt, 10);
  Register("main", "pan", cpInt, 0);
  fConf.Quiet = true;
  fConf.Sections("main").SetParams("volume", 3);
  EXPECT_TRUE(fEvents.empty());
  // The file names pan but not volume. Quiet is still on during this load, and yet the event owed
  // for volume is delivered.
  fFolder.Write("configurations/qev.ini", "[main]\r\npan=4\r\n");
  ASSERT_TRUE(fConf.Load());
  EXPECT_EQ(ValueAsInt(fConf.Sections("main").GetParams("pan")), 4);
  // Only the value set by hand is still owed its event; the loaded one marks nothing.
  ASSERT_EQ(fEvents.size(), 1u);
  EXPECT_EQ(fEvents[0].Param, "volume");
}

TEST_F(ConfigurationTest, NamesAreTrimmedAndCaseInsensitive) {
  Register(" Main ", "Volume", cpInt, 10);
  fConf.Sections("MAIN").SetParams("VOLUME ", 12);
  EXPECT_EQ(ValueAsInt(fConf.Sections("main").GetParams("volume")), 12);
  // The differently written names all led to one section, listed in its trimmed lower-case form.
  EXPECT_EQ(fConf.sectionList(), std::vector<std::string>{"main"});
  // Caught by hand because the message matters too: it carries the trimmed, lower-case name. FAIL
  // leaves the test if nothing was thrown.
  try {
    (void)fConf.Sections("main").GetParams(" Missing ");
    FAIL() << "no error";
  } catch (const EConfigError& e) {
    EXPECT_STREQ(e.what(), "missing: parameter don't registered!");
  }
  EXPECT_THROW(fConf.Sections("main").SetParams("missing", 1), EConfigError);
  // The lookup that answers with null, for callers that want to ask without an exception.
  EXPECT_EQ(fConf.Sections("main").ParamByName("missing"), nullptr);
}

TEST_F(ConfigurationTest, ReRegisteringKeepsTheValueAndEmptiesTheItems) {
  TConfigParam& mode = Register("main", "mode", cpEnum, 0);
  mode.addEnums({"a", "b"});
  mode.SetValue(1);
  // Asks for another type, default and visibility under the same name. The existing parameter
  // comes back with its type, value and visibility, so references to it stay good. The command id
  // is taken over, and the items are emptied for the caller to add again.
  TConfigParam& again = fConf.Sections("main").RegisterParam("MODE", cpInt, 5, false, "_QEV_X");
  EXPECT_EQ(&again, &mode);
  EXPECT_EQ(again.Type(), cpEnum);
  EXPECT_EQ(ValueAsInt(again.Value()), 1);
  EXPECT_TRUE(again.Enums.empty());
  EXPECT_EQ(again.CmdID, "_QEV_X");
  EXPECT_TRUE(again.Visible);
}

#ifndef _WIN32
// A FIFO where the settings file belongs would hold an ordinary read until something wrote to it.
TEST_F(ConfigurationTest, AFifoAsTheSettingsFileIsRefusedAtOnce) {
  Register("main", "volume", cpInt, 10);
  const std::string path = fFolder.Path("configurations/qev.ini");
  std::filesystem::create_directories(ToFsPath(fFolder.Path("configurations")));
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const std::string refused = path + ": not a regular file (a folder, a pipe or a device)";
  EXPECT_EQ(fConf.Load().Error, refused);
  // A changed value gives the save something to write; it has to refuse with the same message
  // instead of replacing the FIFO.
  fConf.Sections("main").SetParams("volume", 12);
  EXPECT_EQ(fConf.Save().Error, refused);
  EXPECT_TRUE(std::filesystem::is_fifo(ToFsPath(path))); // left as it was
}
#endif

TEST_F(ConfigurationTest, ASaveFailingAtAnyStepKeepsTheOldFileByteForByte) {
  Register("main", "volume", cpInt, 10);
  fConf.Sections("main").SetParams("volume", 12);
  // A good save first, so there is an old file that the failing saves could damage.
  ASSERT_TRUE(fConf.Save());
  const std::string saved = IniText();
  fConf.Sections("main").SetParams("volume", 13);
  for (const common::TWriteStep step : common::testing::AllWriteSteps) {
    // The fault lasts for one pass of the loop and is lifted before the final save, which is
    // expected to succeed.
    const common::testing::TScopedWriteFault fault(step);
    EXPECT_FALSE(fConf.Save());
    EXPECT_EQ(IniText(), saved);
    // The folder holds the settings file alone, so a failed save also takes its temporary file
    // away.
    EXPECT_EQ(common::testing::FolderNames(ToFsPath(fFolder.Path("configurations"))),
              std::vector<std::string>{"qev.ini"});
  }
  // The failed saves must not have marked 13 as written, or this save would leave the old value in
  // the file.
  ASSERT_TRUE(fConf.Save());
  EXPECT_NE(IniText().find("volume=13"), std::string::npos) << IniText();
  // A settings file that exists but cannot be read is not replaced.
  std::filesystem::remove(ToFsPath(fFolder.Path("configurations/qev.ini")));
  // A folder under the file's name is something that exists and cannot be read as a file.
  std::filesystem::create_directory(ToFsPath(fFolder.Path("configurations/qev.ini")));
  EXPECT_FALSE(fConf.Save());
  EXPECT_TRUE(std::filesystem::is_directory(ToFsPath(fFolder.Path("configurations/qev.ini"))));
}

#ifndef _WIN32
TEST_F(ConfigurationTest, ASettingsFileThatIsALinkStaysOne) {
  fFolder.Write("shared/qev.ini", "[main]\r\nvolume=11\r\n");
  std::filesystem::create_directories(ToFsPath(fFolder.Path("configurations")));
  const auto link = ToFsPath(fFolder.Path("configurations/qev.ini"));
  // Replacing the file by a rename at the link's own path would turn the link into an ordinary
  // file and leave the shared one stale, so the save has to write to the target.
  std::filesystem::create_symlink(ToFsPath(fFolder.Path("shared/qev.ini")), link);
  Register("main", "volume", cpInt, 10);
  ASSERT_TRUE(fConf.Load());
  EXPECT_EQ(ValueAsInt(fConf.Sections("main").GetParams("volume")), 11);
  fConf.Sections("main").SetParams("volume", 14);
  ASSERT_TRUE(fConf.Save());
  // symlink_status looks at the link itself; status would follow it and report the target.
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
  EXPECT_NE(fFolder.Read("shared/qev.ini").find("volume=14"), std::string::npos);
  // No temporary file is left beside the target either.
  EXPECT_EQ(common::testing::FolderNames(ToFsPath(fFolder.Path("shared"))),
            std::vector<std::string>{"qev.ini"});
}
#endif

TEST_F(ConfigurationTest, NumbersThatAreNotFiniteOrOutOfRangeAreRefusedAndLogged) {
  fFolder.Write("configurations/qev.ini", "[main]\r\nratio=nan\r\ngain=-inf\r\nlevel=7\r\n"
                                          "step=1e300\r\nfine=0.5\r\nok=3\r\n");
  Register("main", "ratio", cpFloat, 1.5);
  Register("main", "gain", cpFloat, 2.5);
  Register("main", "step", cpFloat, 0.25);
  Register("main", "fine", cpFloat, 0.0);
  TConfigParam& level = Register("main", "level", cpInt, 2);
  // The limits are set before the load because they decide what it accepts: 7 lies outside 0 to 5
  // and gives the default 2, not the nearest limit 5.
  level.Min = 0;
  level.Max = 5;
  TConfigParam& ok = Register("main", "ok", cpInt, 2);
  ok.Min = 0;
  ok.Max = 5;
  ASSERT_TRUE(fConf.Load());
  TConfigSection& main = fConf.Sections("main");
  EXPECT_EQ(ValueAsFloat(main.GetParams("ratio")), 1.5);
  EXPECT_EQ(ValueAsFloat(main.GetParams("gain")), 2.5);
  // 1e300 is a finite number and is still refused, so the check covers more than nan and infinity.
  EXPECT_EQ(ValueAsFloat(main.GetParams("step")), 0.25);
  EXPECT_EQ(ValueAsFloat(main.GetParams("fine")), 0.5);
  EXPECT_EQ(ValueAsInt(main.GetParams("level")), 2);
  EXPECT_EQ(ValueAsInt(main.GetParams("ok")), 3);
  const std::string log = fFolder.Read("logs/qev.log");
  // Each refused line is logged with its section and the text as the file has it.
  for (const char* line : {"ratio=nan", "gain=-inf", "step=1e300", "level=7"}) {
    EXPECT_NE(log.find(std::string("[main] ") + line + " is not a value of this setting"),
              std::string::npos)
        << line << "\n"
        << log;
  }
  // Accepted values leave no trace in the log.
  EXPECT_EQ(log.find("fine="), std::string::npos) << log;
  EXPECT_EQ(log.find("ok="), std::string::npos) << log;
}

// Whatever encoding an editor saved the file in, the settings read what it says and the save
// writes the same text back, as UTF-8; the keys nobody reads keep every character, and bytes that
// are no UTF-8 (a path in the Windows code page) stay the bytes they were.
TEST_F(ConfigurationTest, FilesInOtherEncodingsAreReadAsWhatTheyAre) {
  const std::string text = "[main]\r\nvolume=12\r\n[mine]\r\npath=C:\\Музыка\\一\r\n";
  const std::string saved = "[main]\r\nvolume=13\r\n[mine]\r\npath=C:\\Музыка\\一\r\n";
  const std::string codePage =
      "[main]\r\nvolume=12\r\n[mine]\r\npath=C:\\\xCC\xF3\xE7\xFB\xEA\xE0\r\n";
  // The third column is the file after the save. The UTF-16 files and the one with a mark all end
  // as plain UTF-8 without a mark, while the code page bytes come back unchanged apart from the
  // new volume.
  const struct {
    const char* encoding;
    std::string bytes, saved;
  } files[] = {
      {"UTF-16 LE with a mark", Utf16Bytes(text, TByteOrder::Little, TByteOrderMark::With), saved},
      {"UTF-16 LE", Utf16Bytes(text, TByteOrder::Little), saved},
      {"UTF-16 BE with a mark", Utf16Bytes(text, TByteOrder::Big, TByteOrderMark::With), saved},
      {"UTF-16 BE", Utf16Bytes(text, TByteOrder::Big), saved},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + text, saved},
      {"the Windows code page", codePage,
       "[main]\r\nvolume=13\r\n[mine]\r\npath=C:\\\xCC\xF3\xE7\xFB\xEA\xE0\r\n"},
  };
  for (const auto& file : files) {
    // A new manager for every file, because a plain load would skip a parameter it has read
    // before.
    TConfigManager conf("qev");
    TConfigParam& volume = conf.Sections("main").RegisterParam("volume", cpInt, 10);
    fFolder.Write("configurations/qev.ini", file.bytes);
    ASSERT_TRUE(conf.Load()) << file.encoding;
    EXPECT_EQ(ValueAsInt(volume.Value()), 12) << file.encoding;
    // Changing one value forces a rewrite, so the untouched path line shows what the save does to
    // text it does not own.
    volume.SetValue(13);
    ASSERT_TRUE(conf.Save()) << file.encoding;
    EXPECT_EQ(IniText(), file.saved) << file.encoding;
  }
}

// A file that cannot be read as settings is left as it is: its settings keep their values, the
// log says why once, and no save writes over it.
TEST_F(ConfigurationTest, FilesThatCannotBeReadAsSettingsAreKeptAsTheyWere) {
  // Makes the file far longer than the limit of 100000 lines. The valid volume line in front must
  // not be taken over either.
  std::string sections;
  for (int i = 0; i < 1000000; ++i) {
    sections += "[]\r\n";
  }
  // The strings with zero bytes are given their length, as they would otherwise end at the first
  // zero. The second file ends in the bytes 00 D8, the first half of a UTF-16 surrogate pair with
  // nothing after it.
  const struct {
    std::string bytes;
    std::string why;
  } files[] = {
      {std::string("\xFF\xFE\0\0[\0\0\0", 8), "UTF-32 text, which settings files are not read in"},
      {Utf16Bytes("[main]\r\nvolume=12\r\n", TByteOrder::Little, TByteOrderMark::With) +
           std::string("\x00\xD8", 2),
       "UTF-16 text with a broken character"},
      {"[main]\r\nvolume=12\r\n" + sections, "more than 100000 lines"},
  };
  for (const auto& file : files) {
    TConfigManager conf("qev");
    TConfigParam& volume = conf.Sections("main").RegisterParam("volume", cpInt, 10);
    fFolder.Write("configurations/qev.ini", file.bytes);
    const std::string path = conf.FilePath();
    EXPECT_EQ(conf.Load().Error, path + ": " + file.why);
    EXPECT_EQ(ValueAsInt(volume.Value()), 10);
    // Differs from the default, so the save has something to write and its refusal comes from the
    // file's state.
    volume.SetValue(13);
    EXPECT_EQ(conf.Save().Error, path + ": " + file.why);
    EXPECT_TRUE(IniText() == file.bytes) << file.why; // too long for a difference to be shown
    EXPECT_NE(fFolder.Read("logs/qev.log").find(path + ": " + file.why), std::string::npos);
  }
}

// A kill between the write of a save's temporary file and its rename leaves the file beside the
// settings; the next load takes it away, and nothing else.
TEST_F(ConfigurationTest, TheNextLoadRemovesWhatASaveCutShortLeft) {
  Register("main", "volume", cpInt, 10);
  fFolder.Write("configurations/qev.ini", "[main]\r\nvolume=12\r\n");
  // Names that come close to a save's temporary file. One goes when it is the settings file's own
  // name, ".tmp", digits, a dot and digits, and nothing more: "tmpx.12" lacks the digits,
  // "tmp1.2.3" has a part too many and "other.ini.tmp4.5" belongs to another file.
  const std::vector<std::string> kept = {"qev.ini",         "qev.ini.tmp", "qev.ini.tmp1.x",
                                         "qev.ini.tmpx.12", "qev.ini.bak", "qev.ini.tmp1.2.3",
                                         "other.ini.tmp4.5"};
  for (const std::string& name : kept) {
    if (name != "qev.ini") {
      fFolder.Write("configurations/" + name, "kept");
    }
  }
  // A save cut off in the middle of a line. Its content must not be read: the volume still comes
  // from qev.ini.
  fFolder.Write("configurations/qev.ini.tmp0.140245", "[main]\r\nvol");
  fFolder.Write("configurations/qev.ini.tmp17.3", "");
  ASSERT_TRUE(fConf.Load());
  std::vector<std::string> sorted = kept;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(common::testing::FolderNames(ToFsPath(fFolder.Path("configurations"))), sorted);
  EXPECT_EQ(ValueAsInt(fConf.Sections("main").GetParams("volume")), 12);
}

TEST_F(ConfigurationTest, FloatsSurviveAMoveBetweenLocales) {
  // A locale whose decimal mark is a comma, under each C library's name for it (on Linux,
  // scripts/install-deps.sh makes it).
#ifdef _WIN32
  const char* const commaLocale = "German_Germany.1252";
#else
  const char* const commaLocale = "de_DE.UTF-8";
#endif
  ASSERT_NE(std::setlocale(LC_ALL, commaLocale), nullptr) << "no comma locale " << commaLocale;
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  Register("main", "rate", cpFloat, 1.0);
  fConf.Sections("main").SetParams("rate", 0.75);
  // The result is kept and asserted later, so that a failed save does not leave the test before
  // the locale is set back for the whole process.
  const bool saved = static_cast<bool>(fConf.Save());
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(saved);
  // A point in the file although the locale's mark was a comma; the reader below then gets the
  // same number under the "C" locale.
  EXPECT_EQ(IniText(), "[main]\r\nrate=0.75\r\n");

  TConfigManager reader("qev");
  reader.Sections("main").RegisterParam("rate", cpFloat, 1.0);
  ASSERT_TRUE(reader.Load());
  EXPECT_EQ(ValueAsFloat(reader.Sections("main").GetParams("rate")), 0.75);
}

TEST_F(ConfigurationTest, ManagerNamesMayHoldASubFolder) {
  // The backslash separates folders on every platform, and the save creates the missing
  // sub-folder.
  TConfigManager profile("profiles\\default");
  profile.Sections("main").RegisterParam("x", cpInt, 0).SetValue(3);
  ASSERT_TRUE(profile.Save());
  EXPECT_EQ(fFolder.Read("configurations/profiles/default.ini"), "[main]\r\nx=3\r\n");
}

TEST(IniDocument, LooksUpWithoutCaseAndKeepsTheFirstOfDuplicates) {
  TIniDocument document;
  // Parse returns its error text, so an empty string means success. The input has a mark, bare
  // line feeds, a repeated key and a repeated section in another case.
  ASSERT_EQ(
      document.Parse(
          "\xEF\xBB\xBF[Main]\nKey = one \nkey=two\n[main]\nother=3\n[\xD0\x9C\xD0\x98\xD0\xA0]\n"
          "\xD0\x9A=4\n; x=5\n"),
      "");
  EXPECT_EQ(document.Read("MAIN", "KEY"), "one");
  // The second [main] is hidden behind the first, so its key cannot be found.
  EXPECT_EQ(document.Read("main", "other"), std::nullopt);
  EXPECT_EQ(document.Read("\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\xBA"), "4"); // Cyrillic, lower case
  EXPECT_EQ(document.Read("мир", "; x"), std::nullopt);
  // Replaces the first matching line and takes over the caller's spelling of the key; the
  // duplicate below it stays.
  document.Write("main", "KEY", "1");
  EXPECT_EQ(document.Read("main", "key"), "1");
  document.Write("new", "k", "v");
  document.Write("main", "added", "2");
  // Lines come out with CRLF and without the mark. "added" joined the first [Main], and the new
  // section follows a blank line.
  EXPECT_EQ(document.Text(), "[Main]\r\nKEY=1\r\nkey=two\r\nadded=2\r\n[main]\r\nother=3\r\n"
                             "[МИР]\r\nК=4\r\n; x=5\r\n\r\n[new]\r\nk=v\r\n");
  document.DeleteKey("MAIN", "key");
  // Had the deletion taken just the first match, "key=two" would now be found, so the duplicates
  // go as well.
  EXPECT_EQ(document.Read("main", "key"), std::nullopt);
}

TEST(IniDocument, ReadsTheFirstSectionBehindRepeatedByteOrderMarks) {
  TIniDocument document;
  ASSERT_EQ(document.Parse("\xEF\xBB\xBF\xEF\xBB\xBF[main]\r\nkey=1\r\n"), "");
  EXPECT_EQ(document.Read("main", "key"), "1");
  // Both marks are gone from the text; one left over would stand before the bracket and hide the
  // section.
  EXPECT_EQ(document.Text(), "[main]\r\nkey=1\r\n");
}

// Bytes after a UTF-8 mark that would read as a UTF-16 mark on their own: the rewrite keeps the
// UTF-8 mark, so that the file reads as the same text again.
TEST(IniDocument, TextThatWouldReadAsAnotherEncodingKeepsAUtf8Mark) {
  // Without the mark the second text would look like UTF-16, with a zero after each of its first
  // letters. Its length of 27 is given because of those zeros: 3 bytes of mark, 6 of text, 2 of
  // line end and twice 8 for the other lines.
  const std::string cases[] = {"\xEF\xBB\xBF\xFF\xFEx=1\r\n[main]\r\nkey=1\r\n",
                               std::string("\xEF\xBB\xBFx\0y\0=\0\r\n[main]\r\nkey=12\r\n", 27)};
  for (const std::string& bytes : cases) {
    TIniDocument document;
    ASSERT_EQ(document.Parse(bytes), "");
    EXPECT_NE(document.Read("main", "key"), std::nullopt);
    EXPECT_EQ(document.Text(), bytes);
  }
}

} // namespace
} // namespace qev::ext
