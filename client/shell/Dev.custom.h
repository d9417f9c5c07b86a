// A development package: a dialog or room program that lives in a folder of the user's disk
// (the development folder, then the kind's folder, then the package name) instead of coming from
// the service. The package reads its program, texts, sounds and pictures into the interface that
// owns it; the kinds add what their programs need.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <string>

namespace qev::client {

class TGuiInterf;
class TTextManager;

class TCustomDev : public TObject {
public:
  // The paths are fixed here, from the development folder of this moment.
  TCustomDev(TGuiInterf* aInterf, std::u16string aName);
  ~TCustomDev() override = default;
  std::u16string ClassName() const override { return u"TCustomDev"; }

  // Reads the package into the interface: its texts replace the interface's, nothing of it is
  // cached, and its content folder is the package's. Nothing without an interface.
  virtual void Load();
  virtual std::u16string GetKind() const { return {}; }

  const std::u16string& Name() const { return fName; }
  const std::u16string& RootPath() const { return fRootPath; }
  const std::u16string& SourcePath() const { return fSourcePath; }
  const std::u16string& LanguagePath() const { return fLanguagePath; }
  const std::u16string& ContentPath() const { return fContentPath; }
  TGuiInterf* Interf() const { return fInterf; }

protected:
  // For a kind: its folder below the development folder.
  TCustomDev(TGuiInterf* aInterf, std::u16string aName, std::u16string_view aKind);

private:
  std::u16string fName;
  std::u16string fRootPath, fSourcePath, fLanguagePath, fContentPath;
  TGuiInterf* fInterf;
};

// Loads a file into the interface's text of that name; false when it cannot be read.
bool LoadDevText(TGuiInterf& interf, const std::u16string& textName, const std::u16string& file);

// The text store's own names while it lives, without the prefix scripts read under.
class TDevPlainNames {
public:
  explicit TDevPlainNames(TTextManager& store);
  ~TDevPlainNames();
  TDevPlainNames(const TDevPlainNames&) = delete;
  TDevPlainNames& operator=(const TDevPlainNames&) = delete;

private:
  TTextManager& fStore;
  bool fWas;
};

} // namespace qev::client
