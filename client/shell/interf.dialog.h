// A script dialog: a window whose content is the dialog package the service sends for its name
// (or the one cached from an earlier reply), or a development package from the user's disk when
// the name begins with "@". Its announcements are shown in the window's status line and spoken.
#pragma once

#include "client/shell/Dev.dialog.h"
#include "client/shell/Interf.gui.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qev::client {

class TDialogForm;

// The id of a dialog: the name as given, a development dialog keeping its "@".
inline constexpr std::u16string_view DialogIdPrefix = u"dlgs_";

class TDialogInterf : public TGuiInterf {
public:
  // Asks for the package at once: a dialog that cannot have one (no session and no usable cache)
  // closes itself, as a failed request closes it later. `aReplaced` is the dialog this one
  // replaces on the same form (nil for a new window); `aParent` the form's container (nil: the
  // form's own).
  TDialogInterf(const std::u16string& aName, TCustomInterf* aReplaced, int aCount,
                const TVariantDynArray& aParams, TObject* aParent, TDialogForm& aForm);
  ~TDialogInterf() override;
  std::u16string ClassName() const override { return u"TDialogInterf"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void Announcement(const std::u16string& aText, int32_t aLifetime, bool aInterupt) override;
  TMenuItemList* Menu() override;
  void clearAnnouncement() override;
  void BindScriptGlobals(THtScriptParser& aParser) override;
  void PrepareWindow() override;
  void CreateAnnounceMenu() override;
  std::u16string RequestPath() const override;
  bool HasDevelopmentPackage() const override { return fDev != nullptr; }
  void SetDevelopmentMenu(TMenuItemList* menu) override;

  // The text of the status line.
  std::u16string statusBar() const;
  TDialogDev* DevPackage() const { return fDev.get(); }
  // The marker that keeps this dialog's data out of the cache.
  std::filesystem::path DataCacheMarker();

private:
  void SetStatusText(const std::u16string& text);
  TDialogForm* DialogForm() const;

  std::unique_ptr<TDialogDev> fDev;
  // The status line held before an announcement with a lifetime, which it gets back; kept even
  // when it was empty, so a passing announcement never stays for good.
  bool fStatusSaved = false;
};

void RegisterDialogInterfScript(THtScriptParser& engine);

} // namespace qev::client
