// The headless look of each kind of control, and the walk that draws a form.
#include "platform/ui/render.h"

#include "platform/ui/combobox.h"
#include "platform/ui/datepicker.h"
#include "platform/ui/driver.h"
#include "platform/ui/listbox.h"
#include "platform/ui/listview.h"
#include "platform/ui/paintbox.h"
#include "platform/ui/progressbar.h"
#include "platform/ui/scrollbox.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/trackbar.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qev::platform::ui {

namespace {

// Draws a form into a bitmap, or one control's part of it onto a given canvas, by walking the
// control tree from the form down. PaintTree clips to each control, lets it paint itself or has
// PaintKind draw its standard look, then goes on to its children, so that they land on top. Along
// the way it carries the control's place in the picture and the area its parents leave, while the
// canvas origin moves so that painting code works from the control's own top-left.
constexpr int CheckSize = 13;
constexpr int ThumbWidth = 11;

std::uint32_t TextColour(const Control& control) {
  return control.Showing() ? Look::Text : Look::DisabledText;
}

void Text(Canvas& canvas, const Control& control, int x, int y, const std::string& text,
          std::uint32_t colour) {
  canvas.FontSize = control.FontSize();
  canvas.FontColor = colour;
  canvas.TextOut(x, y, text);
}

// Text centred on the height of `area`.
void TextIn(Canvas& canvas, const Control& control, Rect area, const std::string& text,
            std::uint32_t colour) {
  // Set before the call below, because TextHeight is worked out as an argument, before Text sets
  // the size itself.
  canvas.FontSize = control.FontSize();
  Text(canvas, control, area.left, area.top + (area.height - canvas.TextHeight()) / 2, text,
       colour);
}

// The lines of a text broken between words where the next word would pass `width`; a word
// wider than that has a line of its own.
std::vector<std::string> WrappedLines(Canvas& canvas, const std::string& text, int width) {
  // Measures with the canvas's current font, so the caller sets the size first. Runs of spaces
  // shrink to one between words and vanish at line ends; an empty or all-space text gives no
  // lines.
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) {
      break;
    }
    // The last word has no space after it: find returns npos, which min turns into the end of the
    // text.
    const size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    at = end;
    if (line.empty()) {
      line = word;
    } else if (canvas.TextWidth(line + " " + word) <= width) {
      line += " " + word;
    } else {
      lines.push_back(std::move(line));
      // The moved-from line has no dependable content, so it must be assigned afresh before the
      // loop tests it again.
      line = word;
    }
  }
  if (!line.empty()) {
    lines.push_back(std::move(line));
  }
  return lines;
}

void Field(Canvas& canvas, Rect client) {
  canvas.FillRect(client, Look::Field);
  canvas.FrameRect(client, Look::Frame);
}

// A closed drop-down: the field, its text and the button at its right.
void DropDown(Canvas& canvas, const Control& control, Rect client, const std::string& text) {
  Field(canvas, client);
  // The button is a square as tall as the field, but no wider than the field itself: 100 by 20
  // gives a button at 80, 20 wide.
  const int button = std::min(client.height, client.width);
  const Rect face{client.width - button, 0, button, client.height};
  canvas.FillRect(face, Look::Face);
  canvas.FrameRect(face, Look::Frame);
  TextIn(canvas, control, {3, 0, client.width - button - 3, client.height}, text,
         TextColour(control));
}

// With columns above 0 the items run down each column and then on to the next; with 0 there is one
// full-width column, cut off at the bottom. Drawing starts from item 0, with no scroll position.
void Rows(Canvas& canvas, const Control& control, Rect client, int rowHeight, int columns,
          int count, const auto& textOf, const auto& selectedOf) {
  Field(canvas, client);
  if (rowHeight <= 0) {
    return;
  }
  // At least one row, as the divisions by it below need; a list lower than one row still shows its
  // first item, clipped.
  const int rows = std::max(client.height / rowHeight, 1);
  const int width = columns > 0 ? client.width / columns : client.width;
  for (int i = 0; i < count; ++i) {
    // With a client of 200 by 60, rows of 20 and 2 columns, there are 3 rows and a width of 100:
    // item 4 goes to column 1, row 1, at (100, 20).
    const Rect row{(i / rows) * (columns > 0 ? width : 0), (i % rows) * rowHeight, width,
                   rowHeight};
    if (columns <= 0 && i >= rows) {
      break;
    }
    const bool selected = selectedOf(i);
    if (selected) {
      canvas.FillRect(row, Look::Highlight);
    }
    TextIn(canvas, control, {row.left + 2, row.top, row.width - 2, row.height}, textOf(i),
           selected ? Look::HighlightText : TextColour(control));
  }
}

void PaintKind(Canvas& canvas, Control& control) {
  const Rect client{0, 0, control.Bounds().width, control.Bounds().height};
  // The kind picks the look, and the checked casts fetch what only the class knows. Where a cast
  // fails, the parts that need no such data are still drawn.
  switch (control.Kind()) {
  case ControlKind::Form:
    canvas.FillRect(client, control.Color());
    return;
  case ControlKind::HostLayout:
  // Nothing is drawn, so what lies beneath stays visible.
  case ControlKind::Image:
    return;
  case ControlKind::StaticText: {
    const auto* text = dynamic_cast<const StaticText*>(&control);
    if (text == nullptr || !text->WordWrap) {
      Text(canvas, control, 0, 0, control.Text(), TextColour(control));
      return;
    }
    // WrappedLines measures before any text is drawn, so the font size has to be set here.
    canvas.FontSize = control.FontSize();
    int top = 0;
    for (const std::string& line : WrappedLines(canvas, control.Text(), client.width)) {
      Text(canvas, control, 0, top, line, TextColour(control));
      top += canvas.TextHeight();
    }
    return;
  }
  case ControlKind::PushButton: {
    canvas.FillRect(client, Look::Face);
    const auto* button = dynamic_cast<const PushButton*>(&control);
    canvas.FrameRect(client, button != nullptr && button->Default ? Look::Highlight : Look::Frame);
    canvas.FontSize = control.FontSize();
    const int width = canvas.TextWidth(control.Text());
    // A caption 50 wide on a button of 80 starts at 15. One wider than the button gets a negative
    // start and loses about the same at both ends to the clip.
    TextIn(canvas, control, {(client.width - width) / 2, 0, width, client.height}, control.Text(),
           TextColour(control));
    return;
  }
  case ControlKind::CheckBox: {
    const Rect box{0, (client.height - CheckSize) / 2, CheckSize, CheckSize};
    Field(canvas, box);
    const auto* check = dynamic_cast<const CheckBox*>(&control);
    if (check != nullptr && check->Checked()) {
      // The mark is inset by 3 on each side, a square of 7 in the box of 13.
      canvas.FillRect({box.left + 3, box.top + 3, CheckSize - 6, CheckSize - 6}, Look::Mark);
    }
    TextIn(canvas, control, {CheckSize + 4, 0, client.width - CheckSize - 4, client.height},
           control.Text(), TextColour(control));
    return;
  }
  case ControlKind::PaintBox:
    if (auto* box = dynamic_cast<PaintBox*>(&control)) {
      box->PaintOn(canvas);
    }
    return;
  case ControlKind::Edit:
    Field(canvas, client);
    TextIn(canvas, control, {3, 0, client.width - 3, client.height}, control.Text(),
           TextColour(control));
    return;
  case ControlKind::DatePicker: {
    const auto* picker = dynamic_cast<const DatePicker*>(&control);
    DropDown(canvas, control, client, picker != nullptr ? picker->DateText() : std::string());
    return;
  }
  case ControlKind::ComboBox: {
    const auto* combo = dynamic_cast<const ComboBox*>(&control);
    DropDown(canvas, control, client, combo != nullptr ? combo->SelectedText() : std::string());
    return;
  }
  case ControlKind::TrackBar: {
    const int middle = client.height / 2;
    // The channel starts and ends about half a thumb in from the edges, where the thumb's middle
    // lies at either end of the range.
    canvas.FillRect({ThumbWidth / 2, middle - 2, std::max(client.width - ThumbWidth, 0), 4},
                    Look::Channel);
    const auto* bar = dynamic_cast<const TrackBar*>(&control);
    if (bar == nullptr) {
      return;
    }
    const int span = bar->Max() - bar->Min();
    const int travel = std::max(client.width - ThumbWidth, 0);
    // The thumb's left edge covers the width less the thumb: at width 111, position 5 of 0 to 10
    // gives 5 * 100 / 10 = 50. The product is taken in long long so that large ranges do not
    // overflow, and an empty range leaves the thumb at the left.
    const int left =
        span > 0
            ? static_cast<int>(static_cast<long long>(bar->Position() - bar->Min()) * travel / span)
            : 0;
    canvas.FillRect({left, 2, ThumbWidth, std::max(client.height - 4, 0)}, Look::Thumb);
    return;
  }
  case ControlKind::ProgressBar: {
    Field(canvas, client);
    const auto* bar = dynamic_cast<const ProgressBar*>(&control);
    if (bar != nullptr) {
      const int inner = std::max(client.width - 2, 0);
      // The fill stays inside the one-pixel frame: at width 102 the inner width is 100, so 37
      // percent fills 37 pixels.
      canvas.FillRect({1, 1, inner * bar->Percent() / 100, std::max(client.height - 2, 0)},
                      Look::ProgressFill);
    }
    return;
  }
  case ControlKind::ListView: {
    const auto* list = dynamic_cast<const ListView*>(&control);
    if (list == nullptr) {
      Field(canvas, client);
      return;
    }
    // Passing 0 columns gives a single list of rows; only the first column's text of each is
    // shown, and a row without columns is blank.
    Rows(
        canvas, control, client, list->ItemHeight, 0, list->Count(),
        [&](int i) {
          return list->Row(i).columns.empty() ? std::string() : list->Row(i).columns[0];
        },
        [&](int i) { return (list->Row(i).state & LvisSelected) != 0; });
    return;
  }
  case ControlKind::ListBox: {
    const auto* list = dynamic_cast<const ListBox*>(&control);
    if (list == nullptr) {
      Field(canvas, client);
      return;
    }
    Rows(
        canvas, control, client, list->ItemHeight, list->Columns, list->Count(),
        [&](int i) { return list->Text(i); }, [&](int i) { return list->Selected(i); });
    return;
  }
  case ControlKind::ScrollBox: {
    canvas.FillRect(client, control.Color());
    const auto* box = dynamic_cast<const ScrollBox*>(&control);
    if (box != nullptr && box->VertScrollBar.Visible) {
      const int size = box->VertScrollBar.Size;
      // The strips are part of the box's own painting, so children drawn later can cover them.
      canvas.FillRect({client.width - size, 0, size, client.height}, Look::ScrollTrack);
    }
    if (box != nullptr && box->HorzScrollBar.Visible) {
      const int size = box->HorzScrollBar.Size;
      canvas.FillRect({0, client.height - size, client.width, size}, Look::ScrollTrack);
    }
    return;
  }
  case ControlKind::StatusBar: {
    canvas.FillRect(client, Look::Face);
    const auto* bar = dynamic_cast<const StatusBar*>(&control);
    // The null test sits in the loop condition, so without a bar only the face is drawn.
    for (int i = 0; bar != nullptr && static_cast<std::size_t>(i) < bar->Panels().size(); ++i) {
      const Rect panel = bar->PanelRect(i);
      canvas.FrameRect(panel, Look::Frame);
      TextIn(canvas, control, {panel.left + 2, 0, std::max(panel.width - 4, 0), panel.height},
             bar->Panels()[static_cast<std::size_t>(i)].Text, TextColour(control));
    }
    return;
  }
  }
}

// Rectangles that do not meet give a width or height of 0, not a negative one, which PaintTree's
// emptiness test and the recorded areas rely on. For example, {0, 0, 50, 50} and {40, 10, 30, 20}
// give {40, 10, 10, 20}.
Rect Intersection(Rect a, Rect b) {
  const int left = std::max(a.left, b.left);
  const int top = std::max(a.top, b.top);
  const int right = std::min(a.left + a.width, b.left + b.width);
  const int bottom = std::min(a.top + a.height, b.top + b.height);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// What a walk of the tree is for: a whole picture, with what each control drew into; or a
// display's window, for which only controls in the clip are painted, through their kept pictures.
struct Walk {
  PaintedAreas* painted = nullptr;
  bool window = false;
};

// `at` is the control's top-left in the picture and `clip` what its parents leave of it there.
void PaintTree(Canvas& canvas, Control& control, int atX, int atY, Rect clip, const Walk& walk) {
  const Rect b = control.Bounds();
  const Rect area = Intersection({atX, atY, b.width, b.height}, clip);
  if (walk.painted != nullptr) {
    (*walk.painted)[&control] = area;
  }
  // Children are cut to this area, so theirs would be empty too and the whole branch can be left
  // out. A whole picture keeps walking, so that controls with nothing left to show are still
  // recorded.
  if (walk.window && (area.width <= 0 || area.height <= 0)) {
    return;
  }
  canvas.Save();
  // The clip is in the control's own coordinates, as the caller has already moved the origin to
  // its top-left; `area` is in the picture's.
  canvas.ClipTo({0, 0, b.width, b.height});
  if (auto* self = dynamic_cast<PaintsItself*>(&control)) {
    if (walk.window) {
      // Turned from picture to client coordinates: a control at 30 whose visible part starts at 50
      // is asked to paint from 20.
      self->PaintArea(canvas, {area.left - atX, area.top - atY, area.width, area.height});
    } else {
      self->PaintClient(canvas);
    }
  } else {
    PaintKind(canvas, control);
  }
  // Drawn before the children, which may cover it; the form itself gets no focus frame.
  if (control.Focused() && &control != &control.OwnerForm()) {
    canvas.FrameRect({0, 0, b.width, b.height}, Look::FocusFrame);
  }
  for (Control* child : control.Children()) {
    // A hidden child takes its whole branch with it, and none of it is recorded in `painted`.
    if (!child->Visible()) {
      continue;
    }
    // Saved for each child, so that its origin does not carry over to the next sibling.
    canvas.Save();
    canvas.MoveOrigin(child->Bounds().left, child->Bounds().top);
    PaintTree(canvas, *child, atX + child->Bounds().left, atY + child->Bounds().top, area, walk);
    canvas.Restore();
  }
  canvas.Restore();
}

} // namespace

std::unique_ptr<Bitmap> RenderForm(Form& form, PaintedAreas* painted) {
  const Rect size{0, 0, form.Bounds().width, form.Bounds().height};
  auto picture = std::make_unique<Bitmap>(size.width, size.height);
  Canvas canvas(*picture);
  PaintTree(canvas, form, 0, 0, size, {painted, false});
  return picture;
}

void PaintFormArea(Canvas& canvas, Control& control, Rect area) {
  // The control's top-left in the form.
  int x = 0;
  int y = 0;
  // Stops at the control without a parent, leaving out its own position, which is not part of the
  // picture. A control at (10, 20) in a panel at (5, 30) of the form gives (15, 50).
  for (const Control* c = &control; c->Parent() != nullptr; c = c->Parent()) {
    x += c->Bounds().left;
    y += c->Bounds().top;
  }
  Form& form = control.OwnerForm();
  canvas.Save();
  // Puts the origin at the form's top-left, so the control's own corner falls where the caller's
  // origin was. This comes before the clip, which is in form coordinates.
  canvas.MoveOrigin(-x, -y);
  const Rect clip = Intersection({0, 0, form.Bounds().width, form.Bounds().height},
                                 {x + area.left, y + area.top, area.width, area.height});
  canvas.ClipTo(clip);
  // The walk starts at the form, not the control, so that parents and overlapping controls paint
  // in their usual order; the clip leaves out the rest.
  PaintTree(canvas, form, 0, 0, clip, {nullptr, true});
  canvas.Restore();
}

bool TestDriver::RenderPng(const std::string& path) const {
  // Each call draws the form afresh, and the result is that of saving the file.
  return RenderForm(fForm)->SavePng(path);
}

} // namespace qev::platform::ui
