// A client window built by a script from every kind of widget, shown on the display as the client
// shows its windows, for the screen-reader tests that read it from outside through AT-SPI
// (widgets_atspi_test.py). It runs until its window system's loop is told to quit (Ctrl+Q) or the
// process is ended. Keys of its own: F9 speaks "Saved" through the window's polite live region,
// F8 frees the label "Doomed" (a screen reader still holding it must hear that it is gone).
//   qev_widget_window [--report FOLDER]
// With --report, once the window is painted it writes FOLDER/painted.txt (each control's drawn
// area in the window's client coordinates, by accessible name) and FOLDER/screenshot.png (the
// screen as the X server has it), then prints "ready" on standard output.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.common.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.dateedit.h"
#include "client/cross_controls/CC.image.h"
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/CC.listbox.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.paintbox.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/CC.shortcutedit.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.trackbar.h"
#include "client/cross_controls/CC.webbrowser.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/cc.menus.hotkeys.h"
#include "client/cross_controls/cc.scrollbox.h"
#include "client/cross_controls/msa.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "platform/ui/backend.h"
#include "platform/ui/render.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"
#include "tests/client/cross_controls/widgets/widget_scripts.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace qev::client {
namespace {

// What the widgets' script builds: one of each kind, captioned so that a reader can tell them.
constexpr const char16_t* WindowScript =
    u"main.flexDirection := fdRow; main.flexWrap := fwEnable; main.alignItems := alFlexStart;\n"
    u"main.alignContent := alFlexStart;\n"
    u"l := main.addLabel('title'); l.Caption := 'Widgets of every kind';\n"
    u"b := main.addButton('ok'); b.Caption := 'OK';\n"
    u"c := main.addCheckBox('sound', true); c.Caption := 'Sound';\n"
    u"e := main.addTextEdit('nick', ''); e.Caption := 'Nickname';\n"
    u"k := main.addShortCutEdit('key', 24659); k.description := 'Shortcut';\n"
    u"d := main.addDateEdit('date', 45306, 45292, 45657); d.description := 'Date';\n"
    u"t := main.addTrackBar('volume', 3, 0, 10); t.description := 'Volume';\n"
    u"o := main.addComboBox('status', ['online', 'away'], 1); o.description := 'Status';\n"
    u"v := main.addListView('friends', ['who'], ['ann', 'bob'], 0, 200, 60);\n"
    u"v.Caption := 'Friends';\n"
    u"x := main.addListBox('rooms', ['lobby', 'chess'], 0); x.description := 'Rooms';\n"
    u"s := main.addScrollBox('more'); sb := s.addButton('inner'); sb.Caption := 'Inner';\n"
    u"i := main.addImage('logo');\n"
    u"p := main.addPaintBox('board', true, 0, 0, 40, 20);\n"
    u"g := main.addPanel('Group', false, false, 0, 0, 120, 30); g.Caption := 'Group';\n"
    u"gb := g.addButton('cancel'); gb.Caption := 'Cancel';\n"
    u"w := main.addWebBrowser('page', '', false, 200, 40);\n";


// The window: its form, the host of its content, its two live regions and its hot keys.
struct Window {
  Window() : Host(Form.Add<TQevLayout>(Form)) {
    Form.SetText("Widgets");
    Form.SetBounds({0, 0, 640, 480});
    Host.SetBounds({0, 0, 640, 480});
    Host.SetColor(0xF0F0F0);
    for (platform::ui::StaticText* text : {&Polite, &Assertive}) {
      text->SetBounds({0, 0, 1, 1});
      text->SetVisible(false);
    }
    InitLiveRegions(Polite, Assertive);
    SetLiveRegions(&Polite, &Assertive);
  }
  ~Window() { ForgetLiveRegions(&Polite); }

  platform::ui::UiRuntime Ui;
  platform::ui::Form Form;
  TQevLayout& Host;
  platform::ui::StaticText& Polite = Form.Add<platform::ui::StaticText>(Form);
  platform::ui::StaticText& Assertive = Form.Add<platform::ui::StaticText>(Form);
  THotKeyRouter HotKeys{Form};
};

// The interface: the root panel of the window's content.
class Interface : public TPanel, public TControlInterf {
public:
  explicit Interface(Window& window) : TPanel(window.Host, u"main", true), fWindow(window) {
    SetInterf(this);
  }
  ~Interface() override {
    Clear();
    SetInterf(nullptr);
  }
  platform::ui::UiRuntime& Ui() override { return fWindow.Ui; }
  platform::ui::Form* InterfForm() override { return &fWindow.Form; }
  platform::ui::Control* FormContainer() override { return &fWindow.Host; }
  std::u16string Translate(const std::u16string& key) override { return key; }
  TCustomControl* FocusControl() override { return fFocus; }
  void SetSoftFocusControl(TCustomControl* control) override { fFocus = control; }
  void Announcement(const std::u16string& text, int32_t, bool interrupt) override {
    SpeechSpeak(text, interrupt);
  }
  bool Deactivated() const override { return false; }
  bool Destroyed() const override { return false; }
  bool interfInitialized() const override { return true; }
  THotKeyWindow* HotKeyWindow() override { return &fWindow.HotKeys; }

private:
  Window& fWindow;
  TCustomControl* fFocus = nullptr;
};

bool Report(platform::ui::Form& form, const std::string& folder) {
  platform::ui::PaintedAreas painted;
  (void)platform::ui::RenderForm(form, &painted);
  std::ofstream out(folder + "/painted.txt");
  for (const auto& [control, area] : painted) {
    // Controls are found by the name a reader hears, else by their description.
    const std::string key = !control->SpokenName().empty() ? control->SpokenName()
                                                           : control->Accessible().description;
    if (control == &form || !control->Visible() || key.empty()) {
      continue;
    }
    out << key << '\t' << area.left << ' ' << area.top << ' ' << area.width
        << ' ' << area.height << '\n';
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  return out.good() && screen != nullptr &&
         screen->grabWindow(0).save(QString::fromStdString(folder + "/screenshot.png"));
}

int Run(int argc, char** argv) {
  std::string reportFolder;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--report") {
      reportFolder = argv[i + 1];
    }
  }
  platform::SimWindowSystem windows; // the real clock
  platform::WindowSystem* previous = platform::InstallWindowSystem(&windows);
  int code = 0;
  {
    testing::RegisterWidgetScripts();
    Window window;
    if (platform::ui::ActiveBackend() == nullptr) {
      std::fprintf(stderr, "qev_widget_window: no display backend: %s\n",
                   platform::ui::BackendError().c_str());
      platform::InstallWindowSystem(previous);
      return 2;
    }
    Interface interf(window);
    THtScriptParser script(WindowScript);
    script.SetObj(u"main", &interf);
    try {
      script.Run();
    } catch (const ScriptException& e) {
      std::fprintf(stderr, "qev_widget_window: %s\n", common::Utf16ToUtf8(e.Message()).c_str());
      platform::InstallWindowSystem(previous);
      return 1;
    }
    interf.Realign();
    auto& doomed = window.Form.Add<platform::ui::StaticText>(window.Host);
    doomed.SetText("Doomed");
    doomed.SetBounds({600, 440, 40, 20});
    platform::ui::StaticText* doomedText = &doomed;
    window.Form.AddAction({"Saved", 0x78 /* F9 */, true, [](platform::ui::Action&) {
                             SpeechSpeak(u"Saved", false);
                           }});
    window.Form.AddAction({"Free", 0x77 /* F8 */, true, [&](platform::ui::Action&) {
                             if (doomedText != nullptr) {
                               window.Form.Destroy(*doomedText);
                               doomedText = nullptr;
                             }
                           }});
    window.Form.AddAction({"Quit", 0x4000 | 'Q', true,
                           [&](platform::ui::Action&) { window.Ui.Quit(0); }});
    window.Form.ShowWindow();
    if (!reportFolder.empty()) {
      window.Ui.Queue([&] {
        window.Ui.ProcessMessages();
        if (!Report(window.Form, reportFolder)) {
          std::fprintf(stderr, "qev_widget_window: the report could not be written\n");
        }
        std::printf("ready\n");
        std::fflush(stdout);
      });
    } else {
      std::printf("ready\n");
      std::fflush(stdout);
    }
    code = window.Ui.Run();
  }
  platform::ui::StopBackend();
  platform::InstallWindowSystem(previous);
  return code;
}

} // namespace
} // namespace qev::client

int main(int argc, char** argv) {
  return qev::client::Run(argc, argv);
}
