// The image: a picture without a window of its own, reached by the mouse only. Its caption is
// text kept for scripts (the native image has no accessible name); a picture is given to its
// native control (the base's Obj).
#pragma once

#include "client/cross_controls/CC.control.h"

#include <string>

namespace qev::client {

inline constexpr const char16_t* InvalidImageOwnerError =
    u"Invalid aOwner parameter for TImage constructor!";

class TImage : public TControl {
public:
  TImage(TObject* aOwner, std::u16string aName);
  std::u16string ClassName() const override { return u"TImage"; }
  bool InheritsFrom(std::u16string_view className) const override;

  TMenuItemList* Menu() override;
  virtual void SetCaption(const std::u16string& value) { fCaption = value; }
  const std::u16string& Caption() const { return fCaption; }

private:
  void UpdateEventHooks() override;

  std::u16string fCaption;
};

// Registers TImage and addImage on the container.
void RegisterImageScript(THtScriptParser& engine);

} // namespace qev::client
