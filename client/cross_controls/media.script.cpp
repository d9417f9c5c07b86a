// Pictures, the painter, texts and sounds for scripts: the classes with their constructors,
// methods, published properties and default properties, the generic members "modify" of a
// picture and "isinit", "isload", "isplay", "play", "slidevolume", "slidepan" of a sound, and
// the paint styles, sound names and stereo flags. Objects that a cache holds reach scripts as
// references: a picture or sound the cache has forgotten reads as nil there.
#include "client/cross_controls/media.script.h"

#include "client/cross_controls/CC.animation.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/image_manager.h"
#include "client/cross_controls/text_manager.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// Binds the client's pictures, painter, texts, sounds and animations to a script engine. Each
// Register function describes its classes by signature strings paired with small lambdas that
// convert the script's values and forward to the C++ object. Members with a varying number of
// arguments go through the two handler functions instead, which match the name themselves and read
// the raw slots. Objects cross the border as TObject pointers, so arguments are narrowed again by
// dynamic_cast, and loader errors of pictures and texts are turned into script exceptions.
TObject* AsObject(TAnimation* animation) {
  return animation;
}

// Serves "modify" alone: for another member or another kind of instance it returns false and
// leaves result untouched. The painter is asked for at the moment of the call, so registration may
// happen long before one exists.
bool BitmapScriptHandler(THtScriptParser&, TObject* instance, const std::u16string& member,
                         TSlot* slots, int count, Variant& result,
                         const std::function<TPainter*()>& painterOf) {
  if (!SameText(member, u"modify"))
    return false;
  auto* picture = dynamic_cast<TBitMapImage*>(instance);
  if (!picture)
    return false;
  // An empty function and one that returns null are treated alike, and both end in the exception
  // below before an argument is read.
  TPainter* painter = painterOf ? painterOf() : nullptr;
  if (painter == nullptr)
    throw Exception(u"TBitMapImage.modify: no painter while the client is not running");
  const TScriptArgs args(slots, count);
  // Three arguments (f, clrArea, owner), two (f, clrArea), else the last one as f.
  const Variant& f = count == 2 || count == 3 ? args[0] : args.Last();
  // With one argument the area is not cleared and there is no owner: modify(f) acts as modify(f,
  // false), and modify(f, true) still leaves the owner null.
  const bool clrArea = count == 2 || count == 3 ? args[1].AsBoolean() : false;
  // An empty or null third argument means no owner, and must be sorted out before VarToObject is
  // called.
  TObject* owner = count == 3 && !args[2].IsEmptyOrNull() ? VarToObject(args[2]) : nullptr;
  TScriptEvent event;
  // A nil f, or an object that is not a script function, leaves the event unset. The callback then
  // stays empty and Modify still runs, with nothing to call.
  if (auto* func = dynamic_cast<TScriptFunc*>(f.IsEmptyOrNull() ? nullptr : VarToObject(f)))
    event.Set(func, func->Owner);
  TBitMapImage::TPaintCallback callback;
  // The callback refers to the local event, so it may be called only until this function returns;
  // a Modify that stored it for later would use a dead object.
  if (event.Func())
    callback = [&event](TPainter& p) { event.AsNotifyEvent(p); };
  picture->Modify(*painter, callback, clrArea, owner);
  // The same picture is handed back, so that a script can go on with it in one expression.
  result = Variant::OfObject(picture);
  return true;
}

// Handles the sound members whose argument count varies or that are plain state queries. Names are
// compared with SameText, and a member not listed here returns false with result unchanged.
bool SoundScriptHandler(THtScriptParser&, TObject* instance, const std::u16string& member,
                        TSlot* slots, int count, Variant& result) {
  auto* sound = dynamic_cast<TSound*>(instance);
  if (!sound)
    return false;
  const TScriptArgs args(slots, count);
  if (SameText(member, u"isinit") || SameText(member, u"isload") || SameText(member, u"isplay")) {
    // The outer test admits three names, so the last branch can only be "isplay".
    result = Variant(SameText(member, u"isinit")   ? sound->isInit()
                     : SameText(member, u"isload") ? sound->isLoad()
                                                   : sound->isPlay());
    return true;
  }
  if (SameText(member, u"play")) {
    // Missing trailing arguments get defaults: play() becomes Play(true, -1, -2, 0) and
    // play(false, 0.5) becomes Play(false, 0.5, -2, 0). With more than four arguments nothing is
    // played, yet the sound is still returned.
    if (count <= 4)
      sound->Play(count > 0 ? args[0].AsBoolean() : true, count > 1 ? args[1].AsDouble() : -1,
                  count > 2 ? args[2].AsDouble() : -2, count > 3 ? args[3].AsDouble() : 0);
    result = Variant::OfObject(sound);
    return true;
  }
  if (SameText(member, u"slidevolume") || SameText(member, u"slidepan")) {
    // One argument is the target and the second the time, 0 when left out: slidevolume(0.5) calls
    // SlideVolume(0.5, 0). Another count skips the slide without an error and still returns the
    // sound.
    if (count == 1 || count == 2) {
      const auto time = static_cast<uint32_t>(count == 2 ? args[1].AsInt64() : 0);
      if (SameText(member, u"slidevolume"))
        sound->SlideVolume(args[0].AsDouble(), time);
      else
        sound->SlidePan(args[0].AsDouble(), time);
    }
    result = Variant::OfObject(sound);
    return true;
  }
  return false;
}

} // namespace

// Wraps the reference in a function that gives its address, so the painter has to outlive the
// engine's use of "modify".
void RegisterImageScript(THtScriptParser& engine, TPainter& painter) {
  RegisterImageScript(engine, [&painter] { return &painter; });
}

// The painter function is moved into the handler, which keeps it for as long as the registration
// lives and calls it anew at each "modify".
void RegisterImageScript(THtScriptParser& engine, std::function<TPainter*()> painter) {
  // The Style property below passes these values as plain integers and casts them to TPaintStyle,
  // so the order of names must agree with that enum.
  RegisterEnum(engine, {u"psFill", u"psFillAndStroke", u"psStroke"});
  RegisterScriptClass<TBitMapImage, TObject>(u"TBitMapImage", engine)
      .Handler([painter = std::move(painter)](THtScriptParser& sender, TObject* instance,
                                              const std::u16string& member, TSlot* args,
                                              int count, Variant& result) {
        return BitmapScriptHandler(sender, instance, member, args, count, result, painter);
      })
      .Method(u"Resize(aWidth, aHeight: Integer): TBitMapImage",
              [](TBitMapImage& b, int32_t w, int32_t h) { return &b.Resize(w, h); })
      .Method(u"Rotate(aAngle: Integer): TBitMapImage",
              [](TBitMapImage& b, int32_t angle) { return &b.Rotate(angle); })
      .Method(u"Update()", [](TBitMapImage& b) { b.Update(); })
      .Property(u"Width", u"Integer", [](TBitMapImage& b) { return int32_t{b.Width()}; })
      .Property(u"Height", u"Integer", [](TBitMapImage& b) { return int32_t{b.Height()}; })
      .Property(u"FileName", u"string", [](TBitMapImage& b) { return b.FileName(); });
  // Unlike TBitMapImage, which gets no constructor here, a manager can be created by a script;
  // pictures are obtained from it through Memory or the default property, as in manager['name'].
  RegisterScriptClass<TImageManager, TObject>(u"TImageManager", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TImageManager>(); })
      .Method(u"Clear()", [](TImageManager& m) { m.Clear(); })
      .Method(u"Exists(index : String) : Boolean",
              [](TImageManager& m, std::u16string index) { return m.Exists(index); })
      .Method(u"Memory(aWidth, aHeight: integer; aName: string=''): TBitMapImage",
              [](TImageManager& m, int32_t w, int32_t h, std::u16string name) {
                // Only the bare pointer is passed on; a null one reaches the script as nil.
                return static_cast<TObject*>(m.Memory(w, h, name).get());
              })
      .IndexedProperty(
          u"items", u"TBitmapImage", u"string",
          [](TImageManager& m, std::u16string name) -> TObject* {
            // Only EImageError is translated, from its UTF-8 text to the UTF-16 of script errors;
            // other exceptions pass through. The null setter makes the property read-only.
            try {
              return m.items(name).get();
            } catch (const EImageError& e) {
              // The loader's error reaches the script as a run-time error.
              throw Exception(common::Utf8ToUtf16(e.what()));
            }
          },
          nullptr, TDefaultProperty::Yes);
  RegisterScriptClass<TPainter, TObject>(u"TPainter", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TPainter>(); })
      .Method(u"Owner(): TObject", [](TPainter& p) { return p.Owner(); })
      .Method(u"Clear()", [](TPainter& p) { p.Clear(); })
      .Method(
          u"DrawText             (Text : String; x,y : Integer)",
          [](TPainter& p, std::u16string text, int32_t x, int32_t y) { p.DrawText(text, x, y); })
      .Method(u"TextWidth(aText : String) : Integer",
              [](TPainter& p, std::u16string text) { return p.TextWidth(text); })
      .Method(u"TextHeight(aText : String) : Integer",
              [](TPainter& p, std::u16string text) { return p.TextHeight(text); })
      .Method(u"DrawBitmap(bmp : TBitmapImage; aLeft, aTop : Integer)",
              [](TPainter& p, TObject* bmp, int32_t l, int32_t t) {
                // The script may pass nil or an object of another class; the cast turns both into
                // a null picture for DrawBitmap.
                p.DrawBitmap(dynamic_cast<TBitMapImage*>(bmp), l, t);
              })
      .Method(u"DrawStretchBitmap(bmp : TBitmapImage; aLeft, aTop, aWidth, aHeight : Integer)",
              [](TPainter& p, TObject* bmp, int32_t l, int32_t t, int32_t w, int32_t h) {
                p.DrawStretchBitmap(dynamic_cast<TBitMapImage*>(bmp), l, t, w, h);
              })
      .Method(u"drawPoint(aX, aY : Integer)",
              [](TPainter& p, int32_t x, int32_t y) { p.drawPoint(x, y); })
      .Method(u"drawRectangle(aLeft, aTop, aWidth, aHeight : Integer)",
              [](TPainter& p, int32_t l, int32_t t, int32_t w, int32_t h) {
                p.drawRectangle(l, t, w, h);
              })
      .Method(
          u"drawOval(aLeft, aTop, aWidth, aHeight : Integer)",
          [](TPainter& p, int32_t l, int32_t t, int32_t w, int32_t h) { p.drawOval(l, t, w, h); })
      .Method(
          u"drawLine(aX1, aY1, aX2, aY2 : Integer)",
          [](TPainter& p, int32_t a, int32_t b, int32_t c, int32_t d) { p.drawLine(a, b, c, d); })
      .Property(u"Width", u"Integer", [](TPainter& p) { return int32_t{p.Width()}; })
      .Property(u"Height", u"Integer", [](TPainter& p) { return int32_t{p.Height()}; })
      .Property(
          u"StrokeWidth", u"Word", [](TPainter& p) { return p.StrokeWidth(); },
          [](TPainter& p, int32_t v) { p.SetStrokeWidth(v); })
      .Property(
          u"TextSize", u"Word", [](TPainter& p) { return p.TextSize(); },
          [](TPainter& p, int32_t v) { p.SetTextSize(v); })
      .Property(
          u"Style", u"TPaintStyle", [](TPainter& p) { return int32_t{p.Style()}; },
          [](TPainter& p, int32_t v) {
            // The cast is valid only between psFill and psStroke. A number outside that range is
            // dropped without an error, and the painter keeps its former style.
            if (v >= psFill && v <= psStroke)
              p.SetStyle(static_cast<TPaintStyle>(v));
          })
      .Property(
          u"Color", u"TColor", [](TPainter& p) { return p.Color(); },
          [](TPainter& p, int32_t v) { p.SetColor(v); });
}

// Gives scripts read-only access to text lists by name. In contrast to the picture manager, items
// returns a reference here, so a successful lookup never yields nil; a failed one shows up as an
// exception.
void RegisterTextScript(THtScriptParser& engine) {
  RegisterScriptClass<TTextManager, TObject>(u"TTextManager", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TTextManager>(); })
      .Method(u"Exists(index : String) : Boolean",
              [](TTextManager& t, std::u16string index) { return t.Exists(index); })
      .IndexedProperty(
          u"items", u"TStrings", u"string",
          [](TTextManager& t, std::u16string name) -> TObject* {
            try {
              return &t.items(name);
            } catch (const ETextResourceError& e) {
              throw Exception(common::Utf8ToUtf16(e.what()));
            }
          },
          nullptr, TDefaultProperty::Yes);
}

// Registers the constants first, then the sound class and its manager. A script gets its sounds
// from the manager by name, since TSound has no constructor here.
void RegisterAudioScript(THtScriptParser& engine) {
  engine.RegisterConst(u"PLAY_STEREO", Variant(int32_t{PLAY_STEREO}));
  engine.RegisterConst(u"LOOP_STEREO", Variant(int32_t{LOOP_STEREO}));
  // Each standard sound becomes a constant that holds its file name, so a script can write the
  // constant where a name is expected.
  for (const TSoundName& sound : StandardSounds)
    engine.RegisterConst(sound.Constant, Variant(std::u16string(sound.File)));
  // The handler takes the members with optional arguments, while those with a fixed signature are
  // listed as methods. Volume and Pan read back the sound's own values through OwnVolume and
  // OwnPan.
  RegisterScriptClass<TSound, TObject>(u"TSound", engine)
      .Handler(&SoundScriptHandler)
      .Method(u"Stop()", [](TSound& s) { s.Stop(); })
      .Method(u"Pause()", [](TSound& s) { s.Pause(); })
      .Method(u"Tags(): string", [](TSound& s) { return s.Tags(); })
      .Method(u"Error(): string", [](TSound& s) { return s.Error(); })
      .Method(u"Update()", [](TSound& s) { s.Update(); })
      .Property(u"Length", u"Int64", [](TSound& s) { return s.Length(); })
      .Property(
          u"Position", u"Int64", [](TSound& s) { return s.Position(); },
          [](TSound& s, int64_t v) { s.SetPosition(v); })
      .Property(
          u"Volume", u"Extended", [](TSound& s) { return s.OwnVolume(); },
          [](TSound& s, double v) { s.SetVolume(v); })
      .Property(
          u"Pan", u"Extended", [](TSound& s) { return s.OwnPan(); },
          [](TSound& s, double v) { s.SetPan(v); });
  // Flags travel as 64-bit integers, so a value with the top bit set reads as positive in the
  // script. On the way back only the low 32 bits are kept: -1 is stored as 4294967295.
  RegisterScriptClass<TAudioManager, TObject>(u"TAudioManager", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TAudioManager>(); })
      .Method(u"Clear()", [](TAudioManager& m) { m.Clear(); })
      .Method(u"Exists(aName: string): Boolean",
              [](TAudioManager& m, std::u16string name) { return m.Exists(name); })
      .Property(
          u"Flags", u"Cardinal", [](TAudioManager& m) { return int64_t{m.Flags}; },
          [](TAudioManager& m, int64_t v) { m.Flags = static_cast<uint32_t>(v); })
      .Property(
          u"Volume", u"Extended", [](TAudioManager& m) { return m.Volume(); },
          [](TAudioManager& m, double v) { m.SetVolume(v); })
      .Property(
          u"Pan", u"Extended", [](TAudioManager& m) { return m.Pan(); },
          [](TAudioManager& m, double v) { m.SetPan(v); })
      .IndexedProperty(
          u"Sounds", u"TSound", u"string",
          [](TAudioManager& m, std::u16string name) -> TObject* { return m.Sounds(name).get(); },
          nullptr, TDefaultProperty::Yes);
}

} // namespace qev::client

namespace qev::client {

// TAnimation is registered without constructor or members: a script receives one from the
// manager's methods and can pass it on, but not build it. The manager's methods narrow their
// control and image arguments by dynamic_cast, so nil and objects of the wrong class both arrive
// as null.
void RegisterAnimationScript(THtScriptParser& engine) {
  RegisterScriptClass<TAnimation, TObject>(u"TAnimation", engine);
  RegisterScriptClass<TAnimationManager, TObject>(u"TAnimationManager", engine)
      // A container has one manager: scripts reach the container's own.
      .RawConstructor(u"Create(aOwner: TObject)",
                      [](THtScriptParser&, const TScriptFunc&, TObject*, TSlot* slots, int count,
                         Variant& result) {
                        const TScriptArgs args(slots, count);
                        // An empty or null owner is caught before VarToObject; together with a
                        // failed cast it gives a null container, which the next test rejects.
                        auto* container = dynamic_cast<TContainer*>(
                            args[0].IsEmptyOrNull() ? nullptr : VarToObject(args[0]));
                        // The container needs its interface as well, because the manager is
                        // obtained with that interface's Ui.
                        if (!container || !container->Interf())
                          throw Exception(u"Invalid aOwner parameter for TAnimationManager");
                        // A raw constructor is used because nothing new is handed over: the result
                        // points to the object that GetAnimationManager returns by reference. The
                        // other managers' constructors return a fresh unique_ptr instead.
                        result = Variant::OfObject(&TAnimationManager::GetAnimationManager(
                            *container, container->Interf()->Ui()));
                      })
      .Method(u"ChangePosition(const aFrom, aTo: TControl; const aRaise: Boolean): TAnimation",
              [](TAnimationManager& m, TObject* from, TObject* to, bool raise) -> TObject* {
                // AsObject gives the lambda the return type TObject*, in place of the TAnimation*
                // the manager returns.
                return AsObject(m.ChangePosition(dynamic_cast<TControl*>(from),
                                                 dynamic_cast<TControl*>(to), raise));
              })
      .Method(u"changeBounds(const aSender: TObject; const aLeft, aTop, aWidth, aHeight: "
              u"Single): TAnimation",
              [](TAnimationManager& m, TObject* sender, double l, double t, double w, double h) {
                // Script Singles arrive as double, and the sender is passed as a plain object
                // without narrowing to a control.
                return AsObject(m.changeBounds(sender, l, t, w, h));
              })
      .Method(u"CORRECTBounds(const aSender: TObject; const aControl: TControl; const aLeft, "
              u"aTop, aWidth, aHeight: Single): TAnimation",
              [](TAnimationManager& m, TObject* sender, TObject* control, double l, double t,
                 double w, double h) {
                return AsObject(
                    m.CORRECTBounds(sender, dynamic_cast<TControl*>(control), l, t, w, h));
              })
      .Method(u"setSource(const aSender: TObject; const aControl: TControl; const aImage: "
              u"TBitMapImage): TAnimation",
              [](TAnimationManager& m, TObject* sender, TObject* control, TObject* image) {
                return AsObject(m.setSource(sender, dynamic_cast<TControl*>(control),
                                            dynamic_cast<TBitMapImage*>(image)));
              })
      .Method(u"setDestination(aSender: TObject; aControl: TControl): TAnimation",
              [](TAnimationManager& m, TObject* sender, TObject* control) {
                return AsObject(m.setDestination(sender, dynamic_cast<TControl*>(control)));
              })
      .Method(u"setDefined(aSender: TObject; aValue: Boolean): TAnimation",
              [](TAnimationManager& m, TObject* sender, bool value) {
                return AsObject(m.setDefined(sender, value));
              })
      .Method(u"setRotation(aSender: TObject; aValue: Integer): TAnimation",
              [](TAnimationManager& m, TObject* sender, int32_t value) {
                return AsObject(m.setRotation(sender, value));
              })
      .Method(u"senderExists(const aSender: TObject; const aMode: Byte): Boolean",
              [](TAnimationManager& m, TObject* sender, int32_t mode) {
                // The script's Byte arrives as a 32-bit integer and only its low eight bits are
                // kept, so 256 would become 0.
                return m.senderExists(sender, static_cast<uint8_t>(mode));
              })
      .Method(u"Prepare(): TAnimationManager",
              [](TAnimationManager& m) -> TObject* { return &m.Prepare(); })
      .Method(u"setFocus(aSender: TObject): TAnimation",
              [](TAnimationManager& m, TObject* sender) { return AsObject(m.setFocus(sender)); })
      .Method(u"Start()", [](TAnimationManager& m) { m.Start(); })
      .Method(u"Stop()", [](TAnimationManager& m) { m.Stop(); })
      .Method(u"isStart(): Boolean", [](TAnimationManager& m) { return m.isStart(); })
      .Method(u"Remove(aControl: TControl)", [](TAnimationManager& m, TObject* control) {
        // A nil argument or an object that is not a control calls Remove with null.
        m.Remove(dynamic_cast<TControl*>(control));
      });
}

} // namespace qev::client
