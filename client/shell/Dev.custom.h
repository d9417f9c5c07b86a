// A development package: a dialog or room program that lives in a folder of the user's disk
// (the development folder, then the kind's folder, then the package name) instead of coming from
// the service. The package reads its program, texts, sounds and pictures into the interface that
// owns it; the kinds add what their programs need. A room package's first window serves the
// package's further windows (test clients), each another local user.
#pragma once

#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.values.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client {

class TGuiInterf;
class TMenuItemList;
class TTextManager;

class TCustomDev : public TObject {
public:
  // The paths are fixed here, from the development folder of this moment.
  TCustomDev(TGuiInterf* aInterf, std::u16string aName);
  // Closes the test clients this package serves; a client leaves its server.
  ~TCustomDev() override;
  TCustomDev(const TCustomDev&) = delete;
  TCustomDev& operator=(const TCustomDev&) = delete;
  std::u16string ClassName() const override { return u"TCustomDev"; }

  // Reads the package into the interface: its texts replace the interface's, nothing of it is
  // cached, and its content folder is the package's. False when a file of the package could not
  // be read or the name would lead out of the development folder; nothing without an interface.
  virtual bool Load();
  virtual std::u16string GetKind() const { return {}; }
  // Fills the "development" submenu handed by SetMenu; nothing here.
  virtual void FillMenu() {}

  // The interface's "development" submenu (not owned); nil when the interface forgot its items.
  void SetMenu(TMenuItemList* Value);
  TMenuItemList* Menu() const { return fMenu; }

  // Makes aDev (the package of another window of this package) a test client served here.
  void addClient(TCustomDev* aDev);
  void deleteClient(TCustomDev* aValue);
  // Closes every client's window without asking and forgets them.
  void CloseClients();
  const std::vector<TCustomDev*>& Clients() const { return fClients; }
  TCustomDev* Server() const { return fServer; }

  // "title.dev" trimmed, the package name without it; "description.dev" trimmed, empty without.
  std::u16string GetTitle() const;
  std::u16string GetDescription() const;

  const std::u16string& Name() const { return fName; }
  const std::u16string& RootPath() const { return fRootPath; }
  const std::u16string& SourcePath() const { return fSourcePath; }
  const std::u16string& LanguagePath() const { return fLanguagePath; }
  const std::u16string& ContentPath() const { return fContentPath; }
  TGuiInterf* Interf() const { return fInterf; }
  // The name names a folder inside the kind's folder: no separator, no "..", no drive.
  bool NameIsSafe() const;

protected:
  // For a kind: its folder below the development folder.
  TCustomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind);
  // Loads "language/<language id>.lng" into the text "lng" when it is there; false when it could
  // not be read.
  bool LoadLanguage();

private:
  std::u16string fName;
  std::u16string fRootPath, fSourcePath, fLanguagePath, fContentPath;
  TGuiInterf* fInterf;
  TMenuItemList* fMenu = nullptr;
  // Empty for a client and for a server without clients.
  std::vector<TCustomDev*> fClients;
  TCustomDev* fServer = nullptr;
};

// Loads a file into the interface's text of that name; false when it cannot be read.
bool LoadDevText(TGuiInterf& interf, const std::u16string& textName, const std::u16string& file);

// The names of the files directly in the folder (no subfolders), sorted; none when it is missing.
std::vector<std::u16string> DevFileNames(const std::u16string& folder);

// The text store's own names while it lives, without the prefix scripts read under; the prefix
// is on again afterwards, whatever happened in between.
class TDevPlainNames {
public:
  explicit TDevPlainNames(TTextManager& store);
  ~TDevPlainNames();
  TDevPlainNames(const TDevPlainNames&) = delete;
  TDevPlainNames& operator=(const TDevPlainNames&) = delete;

private:
  TTextManager& fStore;
};

// A package class as scripts see it: its name and constructor, nothing more. A package a script
// makes belongs to no window, so its Load reads nothing.
template <class TDev, class TBase>
void RegisterDevClass(THtScriptParser& engine, const std::u16string& name) {
  RegisterScriptClass<TDev, TBase>(name, engine)
      .Constructor(u"Create(aName: string)", [](std::u16string aName) {
        return std::make_unique<TDev>(nullptr, std::move(aName));
      });
}

} // namespace qev::client
