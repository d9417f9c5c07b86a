// The accessible panel that shows one game data item: one focus stop for a hand, a board or a cup
// of dice, walked by arrows, Home and End, acted on by Enter and Space, and spoken element by
// element with its place. Card, dice and board panels derive from the two classes here.
#pragma once

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/CC.panel.h"
#include "client/games/exData.custom.h"
#include "client/rooms/GameWindowHost.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace qev::platform::ui {
class Canvas;
}

namespace qev::client {

class TCustomExPanel;

enum TKeyboardNavigationMode : uint8_t { knm1D, knm2D };

// Blanks put before a text spoken again unchanged, so that screen readers speak it at all: one
// more at every edge or empty panel announced, back to 1 after a successful move. Shared by every
// game data panel; touched on the UI thread only.
extern int RepeatCounter;
std::u16string RepeatBlanks();

// Where a picture lands in an item: the part of the picture taken (source offset and size) and
// the rectangle it is drawn into.
struct TPictureFit {
  int SourceLeft = 0, SourceTop = 0, SourceWidth = 0, SourceHeight = 0;
  platform::ui::Rect Target;
  bool operator==(const TPictureFit&) const = default;
};
// The fitting of a picture of iw x ih into an item of w x h in one of the nine modes. A picture
// without pixels gets an empty target.
TPictureFit FitPicture(TDrawImageMode mode, int w, int h, int iw, int ih);

// The rectangle no picture was drawn into yet.
inline constexpr int NoPictureRect = std::numeric_limits<int32_t>::max();

class TCustomExItem : public TPanel, public TAnimationItem {
public:
  TCustomExItem(TCustomExPanel& aPanel, std::u16string aName);
  ~TCustomExItem() override;
  std::u16string ClassName() const override { return u"TCustomExItem"; }
  bool InheritsFrom(std::u16string_view className) const override;
  TControlKind Kind() const override {
    return fTextItem ? TControlKind::TextItem : TControlKind::GameDataItem;
  }

  // --- Operations the item adds ---
  virtual void update();
  virtual std::u16string getPositionText() { return {}; }
  virtual void Paint(platform::ui::Canvas& canvas);
  virtual void SetAccessibleName(const std::u16string& text, bool announce);
  virtual std::u16string getDefaultCaption();
  virtual void ToggleSelected() {}
  virtual bool isMoving() const { return fMoving; }

  // --- What it overrides ---
  void LongClick() override;
  void setFocus() override;
  void KeyDown(int& key, int shift) override;
  void KeyUp(int& key, int shift) override;
  void UpdateEventHooks() override;
  void SetCaption(const std::u16string& text) override;
  bool GetFocusable() override;
  void SetFocusable(bool value) override { fFocusable = value; }

  // Draws `picture` into the item (canvas nil: measures only), fitted by the panel's mode.
  void DrawImage(const TBitMapImage* picture, platform::ui::Canvas* canvas, bool invert);
  void MeasureImage(const TBitMapImage& picture) { DrawImage(&picture, nullptr, false); }

  // --- What the animations use ---
  TBitMapImageRef Picture() const override { return fPicture; }
  void SetPicture(TBitMapImageRef picture) override;
  platform::ui::Rect PictureRect() const override { return fPictureRect; }
  void MeasurePictureRect(const TBitMapImage& picture) override { MeasureImage(picture); }
  bool Moving() const override { return isMoving(); }
  void SetMoving(bool value) override;

  TCustomExPanel& Panel() const { return fPanel; }
  const std::u16string& Caption() const { return fCaption; }
  const std::u16string& AccName() const { return fAccName; }
  // The settings parameter shown by the item; nil when none.
  TObject* BoundParam() const;

  TScriptEvent onGetCaption;
  bool fKeepPictureRect = true;

protected:
  bool fTextItem = false;
  TBitMapImageRef fPictureSource;

private:
  void DrawTextPicture();
  void FocusIn();

  TCustomExPanel& fPanel;
  std::u16string fAccName;
  std::u16string fCaption;
  bool fUpdating = false;
  bool fMoving = false;
  bool fFocusable = true;
  TBitMapImageRef fPicture;
  platform::ui::Rect fPictureRect{NoPictureRect, NoPictureRect, NoPictureRect, NoPictureRect};
};

class TCustomExPanel : public TPanel, public TGameDataPanel, public TExDataItemView {
public:
  // With aBind the data item takes the panel as its own (and lets go of it when either goes).
  // An unbound panel is not told when its item goes: it must not outlive it.
  TCustomExPanel(TObject* aOwner, std::u16string aName, TCustomExDataItem* aData, bool aBind);
  ~TCustomExPanel() override;
  std::u16string ClassName() const override { return u"TCustomExPanel"; }
  bool InheritsFrom(std::u16string_view className) const override;
  TControlKind Kind() const override { return TControlKind::GameDataPanel; }

  // --- Operations the panel adds ---
  void Update(bool aStartAnimation) override;
  virtual void ClearAccessibleName();
  // What a panel of list items (cards, dice) does instead of clearing its name: it keeps it.
  void KeepGroupName();
  // What the element that takes the focus as the focus enters the panel from elsewhere is read
  // after: a screen reader may not name the group itself. Nothing by default.
  virtual std::u16string EntryContext() { return {}; }
  // Both answer whether the key was handled.
  virtual bool NavigateHorizontal(int shift, bool forward, bool edge);
  virtual bool NavigateVertical(int shift, bool forward, bool edge);

  // --- What it overrides ---
  void focusNext() override;
  void focusPrev() override;
  TMenuItemList* Menu() override;
  void KeyDown(int& key, int shift) override;
  void SetDescription(const std::u16string& text) override;
  void UpdateEventHooks() override;
  void SetCaption(const std::u16string& text) override;

  void SetAccessibleName(const std::u16string& text, bool announce);
  // The data item's onFocusChanged hears of the new current item.
  enum class TFocusReport { WhenChanged, Always };
  void SetCurrentItem(TCustomExItem* item, TFocusReport report = TFocusReport::WhenChanged);
  TCustomExItem* CurrentItem() const { return fCurrentItem; }
  // The first item that is enabled, visible, not moving and focusable; nil when none.
  TCustomExItem* FirstFocusable() const;
  TCustomExItem* Item(int index) const;

  TCustomExDataItem* DataItem() const { return fDataItem; }
  // Shows another data item (nil: none); with aBind the item takes the panel as its own.
  void SetDataItem(TCustomExDataItem* aData, bool aBind);
  // --- What the data item tells its panel ---
  // The data item goes (or binds another panel): the panel shows nothing from then on.
  void DataItemGone() override { fDataItem = nullptr; }
  void SetDrawImageMode(TDrawImageMode aMode) override;
  void SetBackgroundColor(int32_t aColor) override { SetbackgroundColor(aColor); }
  TFocusableMode FocusableMode() const override { return fFocusableMode; }
  void SetFocusableMode(TFocusableMode aMode) override { fFocusableMode = aMode; }

  TExPanelHost* Host() const;
  // The parser of the window's program (the host's, else the script-driven window's own).
  THtScriptParser* InterfScript() const;
  const std::u16string& Caption() const { return fCaption; }
  const std::u16string& Description() const { return fDescription; }
  bool HasMenu() const { return PopupMenu() != nullptr; }
  // The item being destroyed stops being current.
  void ItemGone(TCustomExItem& item);
  // The game data is inside a batch: items and panel keep what they show.
  bool DataUpdating() const;
  bool DataInitialized() const;
  void Beep();

  bool fAnnounceNames = true;
  TFocusableMode fFocusableMode = fmEnableForAll;
  TKeyboardNavigationMode fKeyboardNavigationMode = knm1D;
  TDrawImageMode fDrawImageMode = dimCenter;
  TScriptEvent OnGetItemCaptionAccessibility;

private:
  void FocusIn();
  void Edge(TCustomExItem& current);
  void FocusChanged(TCustomExItem* item);
  // The next (previous) control after the panel takes the focus; false when there is none.
  bool FocusBeyond(bool forward);
  // focusNext and focusPrev: the action button, else the next (previous) control of the
  // toolkit's tree.
  void FocusOnward(bool forward);
  // The action button takes the focus while it has something to say; false when it does not.
  bool FocusActionButton();
  // Tab and Shift+Tab: the action button, else the window's next (previous) tab stop.
  void TabOut(bool forward);

  std::u16string fCaption;
  std::u16string fDescription;
  TCustomExItem* fCurrentItem = nullptr;
  bool fUpdating = false;
  TCustomExDataItem* fDataItem = nullptr;
  bool fBound = false;
};

// Whether a panel of the data item in that focusable mode is a focus stop: with the client
// setting games/limit_focused_areas on, a panel closed to players is skipped while this client's
// player plays a started game.
bool FocusableDuringPlay(TFocusableMode aMode, const TCustomExDataItem* aData);

// The maker of the containers' addCustomExPanel: a panel bound to its data item (nil: a panel
// without data); other objects as data are refused with a script error.
std::unique_ptr<TContainer> MakeCustomExPanel(TContainer& owner, const std::u16string& name,
                                              TObject* data);
// Registers the two enumerations and the two classes with the engine.
void RegisterExPanelScript(THtScriptParser& engine);

} // namespace qev::client
