// The slider: a position within a minimum and a maximum; the user's moves raise onChanged.
#pragma once

#include "client/cross_controls/CC.control.h"

#include <string>

namespace qev::platform::ui {
class TrackBar;
}

namespace qev::client {

inline constexpr const char16_t* InvalidTrackBarOwnerError =
    u"Invalid aOwner parameter for TTrackBar constructor!";

class TTrackBar : public TControl {
public:
  TTrackBar(TObject* aOwner, std::u16string aName, int32_t aPos = 50, int32_t aMin = 0,
            int32_t aMax = 100);
  ~TTrackBar() override;
  std::u16string ClassName() const override { return u"TTrackBar"; }
  bool InheritsFrom(std::u16string_view className) const override;

  void UpdateSize() override;
  bool GetAutosize() override { return fAutosize; }
  void SetAutosize(bool value) override { fAutosize = value; }
  void setFocus() override;
  TMenuItemList* Menu() override;

  int32_t Pos() const;
  // Kept within the bounds.
  void SetPos(int32_t value);
  int32_t Min() const;
  void SetMin(int32_t value);
  int32_t Max() const;
  void SetMax(int32_t value);
  platform::ui::TrackBar& Bar() const;

  TScriptEvent onChanged;

private:
  bool fAutosize = true;
};

// Registers TTrackBar and addTrackBar on the container.
void RegisterTrackBarScript(THtScriptParser& engine);

} // namespace qev::client
