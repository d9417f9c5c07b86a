#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/image_manager.h"
#include "client/cross_controls/text_manager.h"
#include "client/services/request.h"
#include "client/shell/Interf.gui.packages.h"
#include "common/digest.h"
#include "common/utf.h"
#include "common/zstream.h"
#include "platform/clock.h"
#include "tests/client/shell/archive_fixture.h"
#include "tests/client/shell/package_host_stub.h"
#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

namespace qev::client {
namespace {

namespace fs = std::filesystem;
using common::testing::ReadWholeFile;

std::string U8(std::u16string_view text) {
  return common::Utf16ToUtf8(text);
}

std::u16string StoreText(TTextManager& store, std::u16string_view name) {
  store.fDataPrefix = false;
  std::u16string text = store.Exists(store.NormalName(name)) ? store.items(name).GetText()
                                                             : std::u16string(u"<missing>");
  store.fDataPrefix = true;
  return text;
}

// --- The reply of "get" ---------------------------------------------------------------------

TEST(GetReply, MarkersSplitDataPackageAndRecord) {
  struct Case {
    const char16_t* reply;
    const char16_t* data;
    bool hasPackage;
    std::vector<std::u16string> package;
  };
  const Case cases[] = {
      // A lone end marker changes nothing but goes itself.
      {u"a=1\r\n[INTERF_END]\r\nb=2", u"a=1\r\nb=2", false, {}},
      // Data before and after a section stays data; package lines keep their blanks.
      {u"a=1\n[INTERF_BEGIN]\n main.pas=1\n  x \n[INTERF_END]\nb=2",
       u"a=1\r\nb=2",
       true,
       {u" main.pas=1", u"  x "}},
      // Markers are trimmed and seen inside a section; a second begin starts over.
      {u"[INTERF_BEGIN]\r\nold\r\n  [INTERF_BEGIN]  \r\nnew\r\n", u"", true, {u"new"}},
      // The record's lines never reach the data, whatever their names.
      {u"[CONQEV_BEGIN]\nu=x\nzz=1\n[CONQEV_END]\nd=1", u"d=1", false, {}},
      // An unclosed package takes the rest; CR alone also breaks lines.
      {u"d\r[INTERF_BEGIN]\rp", u"d", true, {u"p"}},
  };
  for (const Case& c : cases) {
    const TGetReply r = ParseGetReply(c.reply);
    EXPECT_EQ(U8(r.Data), U8(c.data)) << U8(c.reply);
    EXPECT_EQ(r.HasPackage, c.hasPackage) << U8(c.reply);
    EXPECT_EQ(r.PackageLines, c.package) << U8(c.reply);
  }
}

// What is kept for the cache is the package's lines joined: the reply's own span of them is taken
// only where it is that text (every break CR LF, no marker among the lines).
TEST(GetReply, TheTextKeptForTheCacheIsThePackagesLinesJoined) {
  const char16_t* replies[] = {
      u"[INTERF_BEGIN]\r\nmain.pas=1\r\nx\r\n[INTERF_END]\r\nd=1",
      u"[INTERF_BEGIN]\nmain.pas=1\r\nx\r\n",
      // A record's end among the package's lines is no line of it.
      u"a=1\r\n[INTERF_BEGIN]\r\nmain.pas=2\r\nuses glob_tools;\r\nbegin=1\r\n[CONQEV_END]\r\nb=2\r\n",
      u"[INTERF_BEGIN]\r\n[CONQEV_END]\r\nmain.pas=1\r\nx\r\n",
  };
  for (const char16_t* reply : replies) {
    const TGetReply r = ParseGetReply(reply);
    ASSERT_FALSE(r.PackageLines.empty()) << U8(reply);
    std::u16string joined;
    for (size_t i = 0; i < r.PackageLines.size(); ++i)
      joined += (i > 0 ? u"\r\n" : u"") + r.PackageLines[i];
    if (r.PackageSpanJoined) {
      EXPECT_EQ(U8(std::u16string(r.PackageSpan)), U8(joined)) << U8(reply);
    }
  }
  EXPECT_TRUE(ParseGetReply(replies[0]).PackageSpanJoined);
  EXPECT_TRUE(ParseGetReply(replies[3]).PackageSpanJoined);
}

TEST(GetReply, UpdateRecordValuesAndWhenAnArchiveIsDue) {
  struct Case {
    const char16_t* s;
    const char16_t* c;
    int64_t size;
    uint32_t crc;
    bool due;
  };
  const Case cases[] = {
      {u"1024", u"-5", 1024, uint32_t(-5), true},
      {u"4294967295", u"4294967295", 4294967295, 4294967295u, true},
      {u"12abc", u"7", 0, 7, false},        // not a number: no archive, no error
      {u"10", u"0x1F", 10, 0, false},       // hexadecimal is not a decimal text
      {u"4294967296", u"1", 0, 1, false},   // past 32 bits
      {u"-1", u"-2147483649", 0, 0, false}, // a negative size, a CRC below 32 bits
      {u"", u"", 0, 0, false},
  };
  for (const Case& c : cases) {
    const std::u16string reply = u"[CONQEV_BEGIN]\nu = http://h/a.zip \ns=" + std::u16string(c.s) +
                                 u"\nc=" + c.c + u"\nm=ABC\nh=zz\n[CONQEV_END]";
    const TGetReply r = ParseGetReply(reply);
    EXPECT_EQ(r.Record.url, "http://h/a.zip");
    EXPECT_EQ(r.Record.md5, "ABC");
    EXPECT_EQ(r.Record.size, c.size) << U8(c.s);
    EXPECT_EQ(r.Record.crc32, c.crc) << U8(c.c);
    EXPECT_EQ(ArchiveDue(r.Record), c.due) << U8(c.s) << " " << U8(c.c);
    EXPECT_EQ(r.H, std::optional<std::u16string>(u"zz"));
  }
  THSH noUrl{"", 1, 1, "m"};
  EXPECT_FALSE(ArchiveDue(noUrl));
}

TEST(GetReply, ScriptNameLineIsTakenOutOfTheData) {
  std::u16string data = u"a=1\r\n $sn$ = lobby \r\nb=2";
  EXPECT_EQ(TakeScriptNameLine(data), std::optional<std::u16string>(u"lobby"));
  EXPECT_EQ(U8(data), "a=1\r\nb=2");
  std::u16string none = u"$sn$x=1\r\n$sn$";
  EXPECT_EQ(TakeScriptNameLine(none), std::nullopt);
  EXPECT_EQ(U8(none), "$sn$x=1\r\n$sn$");
}

TEST(GetReply, ADataValueIsTheFirstLineOfItsNameAsItStands) {
  struct Case {
    const char16_t* data;
    std::optional<std::u16string_view> value;
  };
  const Case cases[] = {
      {u"a=1\r\n $ni$ = Nick \r\nb=2", u" Nick "}, {u"a=1\n$ni$=\r$ni$=Late", u""},
      {u"$ni$=first=second", u"first=second"},     {u"$NI$=Nick", std::nullopt},
      {u"$ni$\r\n$nix=1", std::nullopt},           {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.data));
    EXPECT_EQ(DataValue(c.data, u"$ni$"), c.value);
  }
}

// --- Names, digests, the validator ----------------------------------------------------------

TEST(PackageNames, ParamsKeyDigestAndValidator) {
  const TVariantDynArray params{Variant(u"a\"b"), Variant(true), Variant(u"")};
  std::vector<std::u16string> texts;
  EXPECT_EQ(BuildParamsKey(params, 2, &texts), u"_" + MD5Hex(u"_a&#34;b_true"));
  EXPECT_EQ(texts.size(), 3u);
  EXPECT_EQ(BuildParamsKey(params, -1), u"_" + MD5Hex(std::u16string(u"_a&#34;b_true_") + u'\0'));
  EXPECT_EQ(BuildParamsKey(params, 0), u"");
  EXPECT_EQ(BuildParamsKey({}, -1), u"");

  EXPECT_EQ(InterfaceRequestPath(u"dlgs_my_dialog"), u"dlgs/my/dialog");
  EXPECT_EQ(PackageDigest(u"  a=1\r\nx\n"), SHA1Hex(u"a=1x"));

  // The content hash is the lower-case MD5 of "size/signed crc/md5".
  const THSH record{"u", 3000000000, uint32_t(-7), "Ab"};
  EXPECT_EQ(U8(ContentHash(record)),
            U8(LowerAscii(common::Utf8ToUtf16(common::Md5Hex("3000000000/-7/Ab")))));
}

// --- The package text -----------------------------------------------------------------------

TEST(PackageText, FilesAppendSkipAndCountAsWholeNumbers) {
  TTextManager store;
  UnpackPackageText({u"Main.pas=2", u"a", u"b", u"novalue=", u"=3", u"lng=x", u"skipped",
                     u"dat=1.5", u"d1", u"MAIN.PAS = 1", u"c", u"units/Cards..pas=5", u"u1"},
                    store);
  EXPECT_EQ(U8(StoreText(store, u"main.pas")), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(U8(StoreText(store, u"lng")), ""); // not a whole number: no lines
  EXPECT_EQ(U8(StoreText(store, u"dat")), "");
  EXPECT_EQ(U8(StoreText(store, u"d1")), "<missing>");           // read as a header without a value
  EXPECT_EQ(U8(StoreText(store, u"units/cards.pas")), "u1\r\n"); // a count past the end
  // A later package empties a file on its first mention.
  UnpackPackageText({u"main.pas=1", u"new"}, store);
  EXPECT_EQ(U8(StoreText(store, u"main.pas")), "new\r\n");
  EXPECT_TRUE(store.fDataPrefix);
}

TEST(PackageText, UnitLookupsAndLanguageConstants) {
  TTextManager store;
  UnpackPackageText({u".glob/tools.pas=1", u" tools ", u"game/cards/deck.pas=1", u"deck",
                     u"Mixed_Unit.pas=1", u"own", u"lng=5", u"Hello = Hi // greeting", u"=nothing",
                     u"empty=", u"// all comment", u"Bye=See you"},
                    store);
  struct Case {
    const char16_t* unit;
    bool found;
    const char* text;
  };
  const Case cases[] = {{u"glob_tools", true, "tools"},
                        {u"GLOB_tools", true, "tools"},
                        {u"game_cards_deck", true, "deck"},
                        {u"Mixed_Unit", true, "own"},
                        {u"missing_unit", false, ""}};
  for (const Case& c : cases) {
    std::u16string text = u"stale";
    EXPECT_EQ(GetScriptUnit(store, c.unit, text), c.found) << U8(c.unit);
    EXPECT_EQ(U8(text), c.text) << U8(c.unit);
  }
  EXPECT_EQ(LoadLanguageConstants(store),
            (std::vector<std::u16string>{u"hello=Hi", u"bye=See you"}));
  EXPECT_EQ(U8(StoreText(store, u"lng")).substr(0, 10), "Hello = Hi");
}

// --- Cache files ----------------------------------------------------------------------------

TEST(CacheFiles, RoundTripAndUnreadableFilesReadAsEmpty) {
  common::testing::TTempFolder folder("qev_packages_");
  const fs::path file = folder.Path() / "x.cin";
  ASSERT_EQ(WriteCacheFile(file, u"  main.pas=1\r\nё  "), "");
  EXPECT_EQ(ReadCacheFile(file), u"main.pas=1\r\nё");
  EXPECT_EQ(common::ZlibDecompress(ReadWholeFile(file)), "main.pas=1\r\n\xD1\x91");
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    EXPECT_EQ(entry.path().filename(), "x.cin"); // nothing left under a temporary name

  const std::string packed = ReadWholeFile(file);
  std::ofstream(file, std::ios::binary) << packed.substr(0, packed.size() - 3);
  EXPECT_EQ(ReadCacheFile(file), u"");
  std::ofstream(file, std::ios::binary) << "not zlib";
  EXPECT_EQ(ReadCacheFile(file), u"");
  EXPECT_EQ(ReadCacheFile(folder.Path() / "missing.cin"), u"");
  EXPECT_EQ(ReadCacheFile(folder.Path()), u"");
}

TEST(CacheFiles, OnlyTheLastSignedInRealUserWrites) {
  EXPECT_TRUE(MayWriteUserCache(u"79001112233", u"79001112233"));
  EXPECT_FALSE(MayWriteUserCache(u"70001112233", u"70001112233"));
  EXPECT_FALSE(MayWriteUserCache(u"79001112233", u"79009998877"));
  EXPECT_FALSE(MayWriteUserCache(u"", u""));
}

class PackagesTest : public ::testing::Test {
protected:
  fs::path Cache(const char* name) { return host.UserCacheFolder() / name; }
  common::testing::TTempFolder folder{"qev_packages_"};
  TPackageHostStub host{folder.Path()};
  TPackageState state;
  TPackages packages{host, state};
};

TEST_F(PackagesTest, ReceivedPackageIsCachedAndANewInterfaceRunsFromIt) {
  state.DataCacheEnabled = true;
  std::u16string reply = u"$ss$=1\r\nitem=1\r\n[INTERF_BEGIN]\r\nmain.pas=1\r\nbegin end.\r\n"
                         u"[INTERF_END]";
  packages.ParsePackage(reply);
  EXPECT_EQ(reply, u"$ss$=1\r\nitem=1");
  EXPECT_EQ(state.Data, u"item=1");
  EXPECT_TRUE(state.CacheSaveNeeded);
  EXPECT_EQ(host.states, std::vector<TInterfaceCreationState>{icsDownloaded});
  packages.SavePackageCache();
  packages.SaveDataCache(state.LastData);
  EXPECT_TRUE(fs::exists(Cache("dlgs_shop.cin")));
  EXPECT_TRUE(fs::exists(Cache("dlgs_shop.cda")));

  // Two dialogs of one name with different parameters: one .cin, separate .cda files.
  TPackageHostStub other(folder.Path());
  other.key = u"_K2";
  TPackageState otherState;
  otherState.DataCacheEnabled = true;
  TPackages second(other, otherState);
  const std::u16string digest = second.LoadCachedPackage(u"main");
  EXPECT_EQ(digest, PackageDigest(u"main.pas=1\r\nbegin end."));
  EXPECT_TRUE(otherState.FromCache);
  EXPECT_TRUE(other.replies.empty()); // no data cached under its own key
  EXPECT_EQ(other.states, std::vector<TInterfaceCreationState>{icsDownloaded});
  second.SaveDataCache(u"theirs=2");
  EXPECT_TRUE(fs::exists(Cache("dlgs_shop_K2.cda")));
  EXPECT_EQ(ReadCacheFile(Cache("dlgs_shop.cda")), u"$ss$=1\r\nitem=1");

  // The first dialog again: its data runs through the session and reaches the script once.
  TPackageHostStub again(folder.Path());
  TPackageState againState;
  TPackages third(again, againState);
  EXPECT_EQ(third.LoadCachedPackage(u"main"), digest);
  EXPECT_EQ(again.replies, std::vector<std::u16string>{u"cache/get:item=1"});
  EXPECT_EQ(third.LoadCachedPackage(u"other"), digest); // kept, not read again
  EXPECT_EQ(again.replies.size(), 1u);

  // A reply without a package then keeps running the cache.
  std::u16string plain = u"item=3";
  third.ParsePackage(plain);
  EXPECT_TRUE(againState.FromCache);
  EXPECT_FALSE(againState.PackagePending);

  // A room restarting its script runs it from the cache, only when there is one.
  third.RestartFromCache();
  EXPECT_EQ(again.cachedRuns, 1);
  fs::remove(Cache("dlgs_shop.cin"));
  third.RestartFromCache();
  EXPECT_EQ(again.cachedRuns, 1);
}

// A package that came in a reply is named by the interface's next requests once it is cached, by
// the digest a new interface reading the cache would give; a newer package is named only once it
// is cached in turn, and one that could not be cached names nothing.
TEST_F(PackagesTest, AReceivedPackageIsNamedByItsDigestOnceCached) {
  std::u16string reply = u"x=1\r\n[INTERF_BEGIN]\r\nmain.pas=1\r\nbegin end.\r\n[INTERF_END]";
  packages.ParsePackage(reply);
  EXPECT_EQ(state.Digest, u"");
  packages.SavePackageCache();
  const std::u16string digest = PackageDigest(u"main.pas=1\r\nbegin end.");
  EXPECT_EQ(state.Digest, digest);
  TPackageHostStub other(folder.Path());
  TPackageState otherState;
  EXPECT_EQ(TPackages(other, otherState).LoadCachedPackage(u"main"), digest);
  // Asked again, the interface names it without reading the cache (its data would run again).
  EXPECT_EQ(packages.LoadCachedPackage(u"main"), digest);
  EXPECT_TRUE(host.replies.empty());

  std::u16string newer = u"[INTERF_BEGIN]\r\nmain.pas=1\r\nbegin note; end.\r\n[INTERF_END]";
  packages.ParsePackage(newer);
  EXPECT_EQ(state.Digest, u"");
  host.login = u"79005550000"; // another login than the last: nothing is cached
  packages.SavePackageCache();
  EXPECT_EQ(state.Digest, u"");
  host.login = host.lastLogin;
  packages.SavePackageCache();
  EXPECT_EQ(state.Digest, PackageDigest(u"main.pas=1\r\nbegin note; end."));
}

TEST_F(PackagesTest, ScriptNamesAndUpdateRecordsDecideWhatIsNew) {
  std::u16string same = u"$sn$=main\r\nx=1";
  packages.ParsePackage(same);
  EXPECT_TRUE(host.states.empty()); // naming the running script brings nothing new
  EXPECT_EQ(state.Data, u"x=1");
  EXPECT_EQ(state.LastData, u"$sn$=main\r\nx=1");

  state.Digest = u"D";
  std::u16string record =
      u"[CONQEV_BEGIN]\r\nu=http://h/a.zip\r\ns=10\r\nc=5\r\nm=M\r\n[CONQEV_END]";
  packages.ParsePackage(record);
  EXPECT_EQ(host.states, std::vector<TInterfaceCreationState>{icsInitialized});
  EXPECT_TRUE(state.PackagePending);
  EXPECT_EQ(state.Digest, u"D"); // the cached package stays

  host.states.clear();
  std::u16string renamed = u"$sn$=lobby";
  packages.ParsePackage(renamed);
  EXPECT_EQ(host.script, u"lobby");
  EXPECT_EQ(state.Digest, u"");
  EXPECT_EQ(host.states, std::vector<TInterfaceCreationState>{icsDownloaded});

  // A live interface takes a new package at once.
  host.live = true;
  state.FromCache = true;
  std::u16string live = u"[INTERF_BEGIN]\r\nlobby.pas=0\r\n[INTERF_END]";
  packages.ParsePackage(live);
  EXPECT_EQ(host.received, 1);
  EXPECT_TRUE(state.InterfCacheEnabled);
}

TEST_F(PackagesTest, CacheWritesAndDeletions) {
  state.DataCacheEnabled = true;
  state.KeptText = u"main.pas=0";
  for (const char16_t* login : {u"70001112233", u"79005550000"}) {
    host.login = login;
    if (host.login == u"70001112233")
      host.lastLogin = host.login;
    packages.SavePackageCache();
    packages.SaveDataCache(u"d=1");
    EXPECT_FALSE(fs::exists(host.UserCacheFolder())) << U8(login);
  }
  host.login = host.lastLogin = u"79001112233";
  packages.SaveDataCache(u"d=1");
  ASSERT_TRUE(fs::exists(Cache("dlgs_shop.cda")));
  packages.SaveDataCache(u"  \r\n");
  EXPECT_FALSE(fs::exists(Cache("dlgs_shop.cda")));

  // A cached package without any of the script files is dropped.
  ASSERT_EQ(WriteCacheFile(Cache("dlgs_shop.cin"), u"other.pas=1\r\nx"), "");
  EXPECT_EQ(packages.LoadCachedPackage(u"main"), u"*");
  EXPECT_FALSE(state.FromCache);
  EXPECT_TRUE(state.Digest.empty());
  EXPECT_EQ(U8(StoreText(host.store, u"other.pas")), "<missing>");

  state.InterfCacheEnabled = false;
  packages.SavePackageCache();
  EXPECT_FALSE(fs::exists(Cache("dlgs_shop.cin")));
  ASSERT_EQ(WriteCacheFile(Cache("dlgs_shop.cda"), u"x"), "");
  packages.DeleteCacheFiles();
  EXPECT_FALSE(fs::exists(Cache("dlgs_shop.cda")));
}

// The serving side's texts by name, and whether a package holds one: only a header line counts,
// not a line of a text that happens to read like one.
TEST(PackageText, ServingTextsAreKnownByTheirNames) {
  const struct {
    const char16_t* Name;
    bool Serving;
  } names[] = {{u"server.pas", true},          {u"start.server.pas", true},
               {u"inc/main.server.pas", true}, {u"Turn.Server.PAS", true},
               {u"bot.server.pas", false},     {u"chess.bot.server.pas", false},
               {u"server.str", false},         {u"interface.pas", false},
               {u"myserver.pas", false},       {u"", false}};
  for (const auto& c : names)
    EXPECT_EQ(IsServingText(c.Name), c.Serving) << U8(c.Name);
  const struct {
    const char16_t* Text;
    bool Serving;
  } packages[] = {
      {u"interface.pas=1\r\nx\r\nturn.server.pas=1\r\ny", true},
      {u"interface.pas=2\r\nturn.server.pas=1\r\ny\r\nbot.server.pas=1\r\nz", false},
      {u"bot.server.pas=1\r\nz", false},
      {u"", false},
  };
  for (const auto& c : packages)
    EXPECT_EQ(HasServingTexts(c.Text), c.Serving) << U8(c.Text);
}

// A window serving its room (a game against the computer) and a participant's window of the same
// interface cache their copies apart: neither replaces the other's. A serving window still reads
// a copy cached under the shared name before, only when it holds serving texts.
TEST_F(PackagesTest, TheServingCopyIsCachedApartFromTheParticipantsCopy) {
  const std::u16string participantCopy = u"main.pas=1\r\nbegin end.";
  const std::u16string servingCopy = participantCopy + u"\r\nturn.server.pas=1\r\nbegin end.";
  host.id = u"rgam_race";
  const auto receive = [&](bool serving, const std::u16string& text) {
    TPackageHostStub window(folder.Path());
    window.id = host.id;
    window.serving = serving;
    TPackageState windowState;
    TPackages windowPackages(window, windowState);
    std::u16string reply = u"[INTERF_BEGIN]\r\n" + text + u"\r\n[INTERF_END]";
    windowPackages.ParsePackage(reply);
    windowPackages.SavePackageCache();
  };
  // What a serving window loads, and whether it finds anything to run.
  const auto load = [&] {
    TPackageHostStub window(folder.Path());
    window.id = host.id;
    window.serving = true;
    TPackageState windowState;
    TPackages windowPackages(window, windowState);
    const std::u16string digest = windowPackages.LoadCachedPackage(u"main");
    EXPECT_EQ(windowState.FromCache, digest != NoDigest);
    EXPECT_EQ(windowPackages.HasCachedPackage(), digest != NoDigest);
    return digest;
  };
  receive(true, servingCopy);
  receive(false, participantCopy);
  EXPECT_EQ(ReadCacheFile(Cache("rgam_race.serving.cin")), servingCopy);
  EXPECT_EQ(ReadCacheFile(Cache("rgam_race.cin")), participantCopy);
  EXPECT_EQ(load(), PackageDigest(servingCopy));

  // Cached before the serving copy had its own name: a participant's copy is not taken for it.
  fs::remove(Cache("rgam_race.serving.cin"));
  EXPECT_EQ(load(), std::u16string(NoDigest));
  EXPECT_FALSE(packages.CachedPackageFile(host.id, true));
  EXPECT_TRUE(packages.CachedPackageFile(host.id, false));
  ASSERT_EQ(WriteCacheFile(Cache("rgam_race.cin"), servingCopy), "");
  EXPECT_EQ(load(), PackageDigest(servingCopy));
  EXPECT_EQ(packages.CachedPackageFile(host.id, true), Cache("rgam_race.cin"));

  // The serving window's deletion removes the copy it would run, under either name.
  host.serving = true;
  packages.DeleteCacheFiles();
  EXPECT_FALSE(fs::exists(Cache("rgam_race.cin")));
}

// --- Content archives -----------------------------------------------------------------------

using TEntries = testing::TArchiveEntries;

class ArchiveTest : public PackagesTest {
protected:
  fs::path MakeArchive(const TEntries& entries) {
    const fs::path path = folder.Path() / "download.zip";
    testing::WriteZip(path, entries);
    return path;
  }
  static THSH RecordOf(const fs::path& archive) { return testing::RecordOfArchive(archive); }
  void PlantOldContent() {
    fs::create_directories(host.ContentRoot() / "dlgs_shop" / "snd");
    std::ofstream(host.ContentRoot() / "dlgs_shop" / "snd" / "old.ogg") << "old";
  }
};

TEST_F(ArchiveTest, InstalledArchiveReplacesTheContentFolder) {
  PlantOldContent();
  const fs::path archive =
      MakeArchive({{"snd/click.ogg", "OggS"}, {"img/bg.bmp", testing::OnePixelBitmap()}});
  state.Record = RecordOf(archive);
  host.live = host.initialized = true;
  packages.InstallPackage(archive);
  const fs::path content = host.ContentRoot() / "dlgs_shop";
  EXPECT_EQ(ReadWholeFile(content / "snd" / "click.ogg"), "OggS");
  // The window's picture store reads from the folder it is given: the installed "img".
  platform::ManualClock clock;
  TImageManager pictures(clock);
  pictures.SetFolder(FromFsPath(content / "img"));
  EXPECT_EQ(pictures.items(u"bg.bmp")->Width(), 1);
  EXPECT_FALSE(fs::exists(content / "snd" / "old.ogg"));
  EXPECT_EQ(ReadWholeFile(content / ".hsh"),
            "\xEF\xBB\xBF" + U8(ContentHash(state.Record)) + "\r\n");
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_EQ(host.restarts, 1);
  EXPECT_EQ(host.mediaCleared, 1);
  EXPECT_EQ(host.states, std::vector<TInterfaceCreationState>{icsDone});
  EXPECT_EQ(host.closed, 0);
  // The next "get" names what is installed.
  EXPECT_EQ(ReadPackageValidator(folder.Path(), "dlgs/shop"), U8(ContentHash(state.Record)));
  const std::vector<fs::path> expected{"dlgs_shop"};
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(host.ContentRoot()))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, expected); // no staging folder left behind
}

TEST_F(ArchiveTest, RefusedArchivesLeaveTheUserFilesAsTheyWere) {
  struct Case {
    const char* what;
    TEntries entries;
    void (*spoil)(THSH&);
    TArchiveLimits limits;
  };
  const Case cases[] = {
      {"shorter than announced", {{"snd/a.ogg", "a"}}, [](THSH& r) { r.size += 1; }, {}},
      {"longer than announced", {{"snd/a.ogg", "a"}}, [](THSH& r) { r.size -= 1; }, {}},
      {"damaged", {{"snd/a.ogg", "a"}}, [](THSH& r) { r.crc32 ^= 1; }, {}},
      {"wrong MD5",
       {{"snd/a.ogg", "a"}},
       [](THSH& r) { r.md5[0] = r.md5[0] == 'A' ? 'B' : 'A'; },
       {}},
      {"traversing", {{"snd/a.ogg", "a"}, {"../../evil.txt", "x"}}, [](THSH&) {}, {}},
      {"absolute", {{"/tmp/evil.txt", "x"}}, [](THSH&) {}, {}},
      {"too many entries",
       {{"a", "1"}, {"b", "2"}, {"c", "3"}},
       [](THSH&) {},
       {1 << 20, 2, 1 << 20}},
      {"too large", {{"big", std::string(4096, 'x')}}, [](THSH&) {}, {1 << 20, 10, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantOldContent();
    const fs::path archive = MakeArchive(c.entries);
    THSH record = RecordOf(archive);
    c.spoil(record);
    const std::string error =
        InstallContentArchive(archive, host.ContentRoot(), u"dlgs_shop", record, nullptr, c.limits);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadWholeFile(host.ContentRoot() / "dlgs_shop" / "snd" / "old.ogg"), "old");
    EXPECT_FALSE(fs::exists(host.ContentRoot() / "dlgs_shop" / ".hsh"));
    EXPECT_FALSE(fs::exists(folder.Path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(archive));
  }
  // Through the interface: a failed install is logged and closes the window.
  const fs::path archive = MakeArchive({{"../x", "x"}});
  state.Record = RecordOf(archive);
  packages.InstallPackage(archive);
  EXPECT_EQ(host.closed, 1);
  EXPECT_EQ(host.log.size(), 1u);
  EXPECT_TRUE(host.states.empty());
}

} // namespace
} // namespace qev::client
