// The service's package store read back as the client reads a "get" reply: the files of a
// fixture folder come out as they went in, the digest is the one the client computes, the
// content archive passes the client's checks; and the shipped fixture packages parse and
// compile in the client's script engine with every unit of the client registered.
#include "client/cross_controls/text_manager.h"
#include "client/qevAr.services.h"
#include "client/scripter/htscriptparse.h"
#include "client/shell/Dev.dialog.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/lib_qev.h"
#include "common/utf.h"
#include "platform/win_sim.h"
#include "sim/service/community/packages.h"
#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qev::sim {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The store of a package as the client unpacks the reply that brings it.
struct Unpacked {
  client::TGetReply Reply;
  client::TTextManager Store;
  std::u16string Text(std::u16string_view file) {
    Store.fDataPrefix = false;
    std::u16string text = Store.Exists(file) ? Store.items(file).GetText() : u"<none>";
    Store.fDataPrefix = true;
    return text;
  }
};
std::unique_ptr<Unpacked> Unpack(const ServicePackage& package) {
  auto unpacked = std::make_unique<Unpacked>();
  unpacked->Reply = client::ParseGetReply(
      common::Utf8ToUtf16("[INTERF_BEGIN]\r\n" + package.Text + "\r\n[INTERF_END]"));
  client::UnpackPackageText(unpacked->Reply.PackageLines, unpacked->Store);
  return unpacked;
}

TEST(ServicePackages, AFixtureFolderComesOutAsTheClientReadsIt) {
  common::testing::TTempFolder temp("qev_packages_");
  const fs::path folder = temp.Path() / "mwnd" / "lobby";
  Write(folder / "main.pas", "uses game_cards_deck;\r\nbegin\n  note('a = b');\nend.\n");
  Write(folder / "game" / "cards" / "deck.pas", "unit deck;\n\n  // blank line above kept\n");
  Write(folder / "lng", "title=Lobby");
  Write(folder / "data.txt", "room={nickname} of {number}\n\nrating={rating}\n");
  Write(folder / "content" / "snd" / "join.ogg", std::string("OggS\0\x01", 6));
  Write(folder / "content" / "img" / "logo.txt", "logo");
  Write(temp.Path() / "dlgs" / "empty" / "main.pas", "begin end.");
  Write(temp.Path() / "other" / "ignored" / "main.pas", "not a kind the service serves");

  std::string error;
  std::map<std::string, ServicePackage> packages = LoadPackages(temp.Path(), error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(packages.size(), 2u);
  const ServicePackage& lobby = packages.at("mwnd/lobby");
  std::unique_ptr<Unpacked> unpacked = Unpack(lobby);
  EXPECT_EQ(unpacked->Text(u"main.pas"),
            u"uses game_cards_deck;\r\nbegin\r\n  note('a = b');\r\nend.\r\n");
  EXPECT_EQ(unpacked->Text(u"lng"), u"title=Lobby\r\n");
  EXPECT_EQ(unpacked->Text(u"data.txt"), u"<none>") << "the data is no file of the package";
  std::u16string unit;
  ASSERT_TRUE(client::GetScriptUnit(unpacked->Store, u"game_cards_deck", unit));
  EXPECT_EQ(unit, u"unit deck;\r\n\r\n  // blank line above kept");

  // The digest the service compares with is the one the client computes of what it keeps.
  std::u16string kept;
  for (const std::u16string& line : unpacked->Reply.PackageLines) {
    kept += (kept.empty() ? u"" : u"\r\n") + line;
  }
  EXPECT_EQ(lobby.Digest, common::Utf16ToUtf8(client::PackageDigest(kept)));
  EXPECT_EQ(lobby.Data,
            (std::vector<std::string>{"room={nickname} of {number}", "rating={rating}"}));

  // The archive's record passes the client's checks, and its hash is the one the client keeps.
  client::THSH record;
  record.url = "https://localhost/" + lobby.ArchiveName;
  record.size = static_cast<int64_t>(lobby.Archive.size());
  record.crc32 = static_cast<uint32_t>(lobby.ArchiveCrc);
  record.md5 = lobby.ArchiveMd5;
  EXPECT_EQ(lobby.ArchiveName, "mwnd_lobby.zip");
  EXPECT_TRUE(client::ArchiveDue(record));
  const fs::path archive = temp.Path() / "lobby.zip";
  Write(archive, lobby.Archive);
  EXPECT_EQ(client::VerifyArchive(archive, record), "");
  EXPECT_EQ(lobby.ContentHash, common::Utf16ToUtf8(client::ContentHash(record)));
  ASSERT_EQ(client::InstallContentArchive(archive, temp.Path() / "installed", u"mwnd_lobby", record,
                                          [](int) {}),
            "");
  std::ifstream sound(temp.Path() / "installed" / "mwnd_lobby" / "snd" / "join.ogg",
                      std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sound), {}), std::string("OggS\0\x01", 6));

  EXPECT_TRUE(packages.at("dlgs/empty").Archive.empty());
  EXPECT_TRUE(packages.at("dlgs/empty").Data.empty());
}

TEST(ServicePackages, AMissingFixturesFolderIsAnError) {
  std::string error;
  EXPECT_TRUE(LoadPackages("/nonexistent/qev-fixtures", error).empty());
  EXPECT_NE(error.find("/nonexistent/qev-fixtures"), std::string::npos) << error;
}

// A development folder becomes the package the client would read from that folder, less the
// serving-side texts, which only the rooms get; a path the fixtures have keeps theirs.
TEST(ServicePackages, ADevelopmentFolderComesOutWithoutItsServingSide) {
  common::testing::TTempFolder temp("qev_devpackages_");
  const fs::path cards = temp.Path() / "rgam" / "cards";
  Write(cards / "source" / "Main.PAS", "begin end.");
  Write(cards / "source" / "control.pas", "control.onStart := @Deal;");
  Write(cards / "source" / "server.pas", "Shuffle;");
  Write(cards / "source" / "config.custom.server.pas", "self.add('deck');");
  Write(cards / "source" / "inc" / "Deck.pas", "unit deck;");
  Write(cards / "source" / "inc" / "Deck.Server.pas", "unit deck_server;");
  Write(cards / "source" / "inc" / "deeper" / "hidden.pas", "not read");
  Write(cards / "language" / "en.lng", "deal=Deal");
  Write(cards / "language" / "de.lng", "deal=Geben");
  Write(cards / "title.dev", "\xEF\xBB\xBF Cards\r\n");
  Write(cards / "content" / "snd" / "deal.ogg", "OggS");
  Write(temp.Path() / "dlgs" / "hello" / "source" / "main.pas", "from the folder");
  Write(temp.Path() / "dlgs" / "hello" / "source" / "inc" / "skip.pas", "dialogs have no includes");
  Write(temp.Path() / "rxyz" / "odd" / "source" / "main.pas", "no kind of the service");

  std::map<std::string, ServicePackage> packages;
  packages["dlgs/fixed"].Text = "from the fixtures";
  std::string error;
  ASSERT_TRUE(LoadDevelopmentPackages(temp.Path(), packages, error)) << error;
  ASSERT_EQ(packages.size(), 3u);

  const ServicePackage& room = packages.at("rgam/cards");
  std::unique_ptr<Unpacked> unpacked = Unpack(room);
  struct Case {
    const char16_t* name;
    const char16_t* text;
  };
  for (const Case& c :
       {Case{u"main.pas", u"begin end.\r\n"},
        Case{u"control.pas", u"control.onStart := @Deal;\r\n"},
        Case{u"inc/deck.pas", u"unit deck;\r\n"}, Case{u"lng", u"deal=Deal\r\n"},
        Case{u"server.pas", u"<none>"}, Case{u"config.custom.server.pas", u"<none>"},
        Case{u"inc/deck.server.pas", u"<none>"}, Case{u"inc/deeper/hidden.pas", u"<none>"},
        Case{u"title.dev", u"<none>"}}) {
    EXPECT_EQ(unpacked->Text(c.name), c.text) << common::Utf16ToUtf8(c.name);
  }
  EXPECT_EQ(room.ServingFiles, (std::vector<std::pair<std::string, std::string>>{
                                   {"config.custom.server.pas", "self.add('deck');"},
                                   {"inc/deck.server.pas", "unit deck_server;"},
                                   {"server.pas", "Shuffle;"}}));
  EXPECT_EQ(room.Title, "Cards");
  // A client asking in another language gets that language's texts, and their digest.
  const ServicePackage german = ForLanguage(room, "de");
  EXPECT_EQ(Unpack(german)->Text(u"lng"), u"deal=Geben\r\n");
  EXPECT_EQ(Unpack(german)->Text(u"main.pas"), u"begin end.\r\n");
  EXPECT_NE(german.Digest, room.Digest);
  EXPECT_EQ(ForLanguage(room, "fr").Digest, room.Digest) << "English without the language";
  EXPECT_EQ(room.ArchiveName, "rgam_cards.zip");
  EXPECT_FALSE(room.Archive.empty());

  EXPECT_EQ(Unpack(packages.at("dlgs/hello"))->Text(u"inc/skip.pas"), u"<none>");
  EXPECT_EQ(packages.at("dlgs/hello").Title, "hello") << "named after its folder";
  // A dialog without a program gets the client's default one, a room none.
  Write(temp.Path() / "dlgs" / "bare" / "language" / "en.lng", "bare=Bare");
  Write(temp.Path() / "rcus" / "bare" / "source" / "interface.pas", "");
  std::map<std::string, ServicePackage> bare;
  ASSERT_TRUE(LoadDevelopmentPackages(temp.Path(), bare, error)) << error;
  EXPECT_NE(Unpack(bare.at("dlgs/bare"))->Text(u"main.pas"), u"<none>");
  EXPECT_EQ(bare.at("dlgs/bare").Files.back(),
            std::make_pair(std::string("main.pas"),
                           common::Utf16ToUtf8(client::DefaultDialogProgram(u"bare"))));
  EXPECT_EQ(Unpack(bare.at("rcus/bare"))->Text(u"main.pas"), u"<none>");
  EXPECT_EQ(packages.at("dlgs/fixed").Text, "from the fixtures");

  std::map<std::string, ServicePackage> none;
  EXPECT_TRUE(LoadDevelopmentPackages(temp.Path() / "missing", none, error));
  EXPECT_TRUE(none.empty());
}

TEST(ServicePackages, RoomPathsAndServingSideNames) {
  struct Case {
    const char* text;
    bool room;
    bool serving;
  };
  for (const Case& c :
       {Case{"rgam/chess", true, false}, Case{"rcha/lobby", true, false},
        Case{"rcus/t", true, false}, Case{"ruse/den", true, false}, Case{"rgam", false, false},
        Case{"dlgs/about", false, false}, Case{"rgamx/y", false, false},
        Case{"server.pas", false, true}, Case{"inc/x.server.pas", false, true},
        Case{"done.server.pas", false, true}, Case{"main.start.server.pas", false, true},
        Case{"turn.server.pas", false, true}, Case{"bot.server.pas", false, false},
        Case{"main.bot.server.pas", false, false}, Case{"giveup.server.pas", false, true},
        Case{"robot.server.pas", false, true}, Case{"observer.pas", false, false},
        Case{"server.pas.txt", false, false}}) {
    EXPECT_EQ(IsRoomPath(c.text), c.room) << c.text;
    EXPECT_EQ(IsServingSideText(c.text), c.serving) << c.text;
  }
}

// The shipped packages: each program compiles as the client compiles an interface's script,
// with every unit of the client registered and the globals an interface binds.
TEST(ServicePackages, TheFixturePackagesParseAndCompile) {
  platform::ScopedSimWindowSystem sim;
  ASSERT_TRUE(client::RegisterUnits(client::MakeClientServices()));
  std::string error;
  std::map<std::string, ServicePackage> packages = LoadPackages(DefaultFixturesFolder(), error);
  ASSERT_EQ(error, "");
  // The main package, the profile and about dialogs, and the dialogs that the client's own
  // windows and rooms open.
  for (const char* path : {"mwnd/main", "dlgs/profile", "dlgs/about", "dlgs/startgame",
                           "dlgs/development", "dlgs/radio", "dlgs/changehistory", "dlgs/languages",
                           "dlgs/info", "dlgs/subscription", "dlgs/sharerating"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(packages.contains(path));
    std::unique_ptr<Unpacked> unpacked = Unpack(packages.at(path));
    EXPECT_FALSE(client::LoadLanguageConstants(unpacked->Store).empty());
    client::THtScriptParser script(unpacked->Text(u"main.pas"));
    for (const char16_t* global : {u"self", u"Lang", u"Audio", u"Image", u"Text"}) {
      script.SetObj(global, nullptr);
    }
    try {
      script.Parse();
      script.Compile();
    } catch (const client::ScriptException& failure) {
      ADD_FAILURE() << common::Utf16ToUtf8(failure.Message());
    }
  }
  EXPECT_FALSE(packages.at("dlgs/about").Archive.empty());
}

} // namespace
} // namespace qev::sim
