// Focus moves of a dialog: next and previous visible control, by kind, first and last.
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/dialogs/virtcontrols.support.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/speaker.h"

#include <typeinfo>

namespace qev::ext {

namespace {

// Sliders count as one kind whatever their class, so a TVolumeSlider matches a TPanSlider; other
// controls match only when their exact dynamic types are equal.
bool SameKind(const TControl& a, const TControl& b) {
  if (a.IsSlider() && b.IsSlider()) {
    return true;
  }
  return typeid(a) == typeid(b);
}

} // namespace

// Takes at most `count` steps, so the walk ends even when no control is both visible and enabled.
// A null `from` starts at -1, which makes control 0 the first one tried.
TControl* TDialog::NextVisible(TControl* from, bool tab) const {
  const int count = countControls();
  int index = from != nullptr ? from->Index() : -1;
  for (int tries = 0; tries < count; ++tries) {
    // At the last control only cyclic movement or a tab move wraps round; otherwise `from` comes
    // back unchanged, and FocusNext reads that as the edge.
    if (index == count - 1 && !CyclicMovement() && !tab) {
      return from;
    }
    index = index + 1 >= count ? 0 : index + 1;
    TControl* control = Controls(index);
    if (control->Enabled && control->Visible) {
      return control;
    }
  }
  return nullptr;
}

TControl* TDialog::PrevVisible(TControl* from, bool tab) const {
  const int count = countControls();
  int index = from != nullptr ? from->Index() : -1;
  for (int tries = 0; tries < count; ++tries) {
    // Index -1 means there was no starting control and is let through, so that walk begins at the
    // last control; index 0 is the top edge.
    if (index <= 0 && index != -1 && !CyclicMovement() && !tab) {
      return from;
    }
    index = index <= 0 ? count - 1 : index - 1;
    TControl* control = Controls(index);
    if (control->Enabled && control->Visible) {
      return control;
    }
  }
  return nullptr;
}

void TDialog::StoreFocus() {
  TControl* focused = Focused();
  if (fSaveFocus && focused != nullptr && focused->saveFocus && fConfig &&
      fConfig->Sections("main").paramExists("focus")) {
    fConfig->Sections("main").SetParams("focus", focused->Index());
  }
}

void TDialog::FocusChanged(TControl* start) {
  // FocusNext and FocusFirst clear this flag before they step. The hook and the handler below then
  // run once, for the control where the move ended.
  fFocusEvents = true;
  TControl* focused = Focused();
  if (focused != nullptr && focused != start) {
    UpdateMidiHook(focused);
    if (focused->onFocus) {
      focused->onFocus(focused);
    }
  }
}

// After a focus move from `start`: a hidden control is no focus; the new focus is spoken (with
// its group, and its position when asked) and stored, or a beep says there is none; a move that
// came back to where it began beeps.
void TDialog::EndFocusMove(TControl* start, bool withPosition) {
  if (Focused() != nullptr && !Focused()->Visible) {
    SetFocused(nullptr);
  }
  if (TControl* focused = Focused()) {
    AnnounceGroup();
    say::text(focused->Desc());
    if (withPosition) {
      say::text(PositionText());
    }
    StoreFocus();
  } else {
    Beep();
    say::text(LangText("_app_no_controls"));
  }
  // A null start is left out because the branch without a focus has already beeped.
  if (start != nullptr && Focused() == start) {
    Beep();
  }
  FocusChanged(start);
}

void TDialog::FocusNext(int count, bool sameKind, bool otherKind, bool tab, bool forward) {
  TControl* start = Focused();
  fFocusEvents = false;
  if (count > 1) {
    sameKind = otherKind = false;
  }
  for (int n = 0; n < count; ++n) {
    for (;;) {
      TControl* previous = Focused();
      SetFocused(forward ? NextVisible(previous, tab) : PrevVisible(previous, tab));
      TControl* now = Focused();
      // These exits keep a search by kind finite: `now == start` is a full round without a match,
      // and `now == previous` is an edge that does not wrap.
      if (start == nullptr || now == nullptr || now == start || now == previous) {
        break;
      }
      if (!sameKind && !otherKind && now->Visible) {
        break;
      }
      if (sameKind && now->Visible && SameKind(*now, *start)) {
        break;
      }
      if (otherKind && now->Visible && !SameKind(*now, *start)) {
        break;
      }
    }
  }
  EndFocusMove(start, SpeakPosition());
}

void TDialog::FocusFirst(bool first) {
  // Leaves before fFocusEvents is cleared, since no EndFocusMove would follow to set it again.
  if (countControls() == 0) {
    return;
  }
  fFocusEvents = false;
  TControl* start = Focused();
  TControl* target = Controls(first ? 0 : countControls() - 1);
  SetFocused(target);
  // The walk goes inward from the end control. It can hand back a hidden target when nothing else
  // qualifies, and EndFocusMove then drops that focus.
  if (!(target->Visible && target->Enabled)) {
    SetFocused(first ? NextVisible(target, false) : PrevVisible(target, false));
  }
  EndFocusMove(start, true);
}

} // namespace qev::ext
