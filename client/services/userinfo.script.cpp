// The script side of users, ratings and quotas: the classes TUser, TRating and TResources, their
// member handlers (a user's members reach its room parameters), the guarded event properties and
// the ROLE_ constants.
#include "client/services/userinfo.h"

#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/scriptargs.h"

namespace qev::client {

namespace {

// A script routine as a user's notify event; nil (or anything but a routine) is no handler.
TUserNotifyEvent ScriptNotifyEvent(const Variant& value) {
  // Empty and null values are kept away from VarToObject. A dynamic_cast of a null pointer is null
  // as well, so the single test below covers nil and objects of another class.
  auto* func = dynamic_cast<TScriptFunc*>(value.IsEmptyOrNull() ? nullptr : VarToObject(value));
  if (!func)
    return {};
  TScriptEvent event;
  event.Set(func, func->Owner);
  // The lambda holds its own copy of the event, so it does not depend on this function's local
  // variable. The routine's pointer travels beside it because two std::function objects cannot be
  // compared with each other.
  return {[event](TObject& sender) { event.AsNotifyEvent(sender); }, func};
}

// Stores a script value in a parameter; inside a room the store is one synchronisation step, and
// a failed store is undone by the room without reaching the script.
void StoreParam(TUser& user, TConfigParam& param, const Variant& value, bool doneFlag) {
  const TUserParamAccess& access = UserParamAccess();
  TConfigManager* manager = param.Manager();
  TUserRoom* room = user.RoomInterf();
  // Outside a room store the value is written directly, and an exception from the store reaches
  // the calling script.
  if (!room || !manager || !manager->IsRoomStore()) {
    access.Store(param, value);
    return;
  }
  // If the room refuses the step, the value is dropped silently and neither synchDone nor
  // synchCancel is called.
  if (!room->synchPrepare(1))
    return;
  try {
    access.Store(param, value);
  } catch (const std::exception&) {
    // A prepared step has to be closed: a caught failure cancels it with restore, and a successful
    // store ends in synchDone.
    room->synchCancel(true);
    return;
  }
  room->synchDone(doneFlag);
}

// Resolves a member name to a room parameter and reads or stores it. The private section is
// searched before the public one, so a private parameter hides a public one of the same name.
// Returning false means that neither section has it and leaves the member unhandled.
bool ParamMember(TUser& user, const std::u16string& name, bool assign, TSlot* args, int count,
                 Variant& result) {
  auto find = [](TConfigSection* s, std::u16string_view n) { return s ? s->Find(n) : nullptr; };
  // A lone underscore is excluded, since removing it would leave an empty name to search for.
  const bool underscored = name.size() >= 2 && name[0] == u'_';
  TConfigParam* param = find(user.PrivateSection(), name);
  bool asObject = false;
  // The full name is tried before the shortened one. For "_score", a parameter really called
  // "_score" is used as a value; only if it is absent does "score" match, and then the script gets
  // the parameter as an object.
  if (!param && underscored && (param = find(user.PrivateSection(), name.substr(1))))
    asObject = true;
  if (!param)
    param = find(user.PublicSection(), name);
  if (!param && underscored && (param = find(user.PublicSection(), name.substr(1))))
    asObject = true;
  if (!param)
    return false;
  const TUserParamAccess& access = UserParamAccess();
  if (assign) {
    // An assignment carries its value in the last argument, and its step is always closed with a
    // false done flag.
    StoreParam(user, *param, TScriptArgs(args, count).Last(), false);
    return true;
  }
  // Arguments turn a read into a store followed by a read. With a parameter "score", score(5)
  // stores 5 with a false done flag, score(5, true) passes true to synchDone, and score() only
  // reads.
  if (count > 0) {
    const TConfigManager* manager = param->Manager();
    // While the room cannot take a turn, the store is skipped but the call still returns the
    // current value. A cpExData parameter is not stored here either; its arguments go on to
    // Extract.
    const bool gameWaits =
        manager && manager->IsRoomStore() && user.RoomInterf() && !user.RoomInterf()->canTurn();
    if (param->ParamType() != cpExData && !gameWaits)
      StoreParam(user, *param, TScriptArgs(args, count)[0],
                 count >= 2 && TScriptArgs(args, count).Last().AsBoolean());
  }
  // Reading comes after the store, so the script gets what the parameter holds now, even if the
  // store was refused or cancelled.
  result = asObject ? access.AsObject(*param) : access.Extract(*param, args, count);
  return true;
}

// Fixed names are tested before room parameters, so reading "rating" gives the user's rating even
// if a parameter has that name. The tests with !assign let an assignment to the same name pass on
// to ParamMember. Name and gender are the exception: both of their outcomes return here, so they
// are not looked up in the sections.
bool UserMember(TUser& user, const std::u16string& member, TSlot* args, int count,
                Variant& result) {
  // Trimming and lower-casing make member names insensitive to case. The five-character suffix
  // marks an assignment: " Score__Set " becomes "score" with assign true.
  std::u16string name = LowerName(TrimStr(member));
  const bool assign = name.ends_with(u"__set");
  if (assign)
    name.resize(name.size() - 5);
  const TUserParamAccess& access = UserParamAccess();
  if (name == u"invisible" && !assign) {
    result = user.Invisible();
    return true;
  }
  if ((name == u"rating" || name == u"resources") && !assign) {
    // The script is given the user's own rating or quota object, which the user holds through a
    // unique_ptr, so the object does not outlive the user.
    result = name == u"rating" ? ObjectToVar(&user.Rating()) : ObjectToVar(&user.Resources());
    return true;
  }
  if (name == u"name" || name == u"gender") {
    // A read is left to the published property, whose getter consults the bound parameter before
    // the stored field.
    if (!assign)
      return false;
    TConfigParam* param = access.ParamOf(TScriptArgs(args, count).Last());
    // A value that is no parameter goes on to the published property (the stored value).
    if (!param)
      return false;
    // Binding stores a bare pointer, so the parameter must outlive its use by the user.
    if (name == u"name")
      user.BindNameParam(param);
    else
      user.BindGenderParam(param);
    return true;
  }
  // The count test guards Last, which needs an argument. The user then chooses by type: a string
  // is searched as a list of ids, anything else is taken as one id.
  if ((name == u"isblocked" || name == u"isblocker") && !assign && count > 0) {
    const Variant& x = TScriptArgs(args, count).Last();
    result = name == u"isblocked" ? user.IsBlocked(x) : user.IsBlocker(x);
    return true;
  }
  if ((name == u"private" || name == u"public") && !assign) {
    TConfigSection* section = name == u"private" ? user.PrivateSection() : user.PublicSection();
    // Without a section, or before SectionObject is registered, the name falls through and is
    // tried as an ordinary parameter.
    if (section && access.SectionObject) {
      result = access.SectionObject(*section);
      return true;
    }
  }
  return ParamMember(user, name, assign, args, count, result);
}

bool RatingMember(TRating& rating, const std::u16string& member, TSlot* args, int count,
                  Variant& result) {
  const std::u16string name = LowerName(TrimStr(member));
  // A missing argument becomes group -1 for the two value members; tostring ignores the group.
  const int group = count > 0 ? TScriptArgs(args, count)[0].AsInteger() : -1;
  if (name == u"formattedvalue") {
    // The language pointer is dereferenced just below, so a missing language has to end the call
    // as a script error first.
    if (!MainInterfLang)
      RaiseScriptError(u"No language to speak the rating in");
    result = rating.FormattedValue(*MainInterfLang, group);
  } else if (name == u"approximatedvalue") {
    result = rating.ApproximatedValue(group);
  } else if (name == u"tostring") {
    result = rating.ToString();
  } else {
    return false;
  }
  return true;
}

// Adds one write-only event property: reading it gives an empty Variant, and writing converts the
// script routine before handing it to SetEvent. The counter is captured by value because the
// setter runs long after this function has returned.
template <typename Builder>
void CounterEvent(Builder& builder, const std::u16string& name, TResourceCounter which) {
  builder.Property(
      name, u"variant", [](TResources&) { return Variant(); },
      [which](TResources& self, Variant value) { self.SetEvent(which, ScriptNotifyEvent(value)); });
}

} // namespace

void RegisterUserScript(THtScriptParser& engine) {
  const struct {
    const char16_t* Name;
    uint8_t Value;
  } roles[] = {{u"ROLE_UNAUTHORIZE", ROLE_UNAUTHORIZE},
               {u"ROLE_USER", ROLE_USER},
               {u"ROLE_MODER", ROLE_MODER},
               {u"ROLE_ADMIN", ROLE_ADMIN},
               {u"ROLE_DEVEL", ROLE_DEVEL}};
  // The braces widen each role to int32_t and would reject a narrowing conversion at compile time.
  for (const auto& role : roles)
    engine.RegisterConst(role.Name, Variant(int32_t{role.Value}));

  RegisterScriptClass<TRating>(u"TRating", engine)
      .Constructor(u"Create()", [] { return std::make_unique<TRating>(); })
      .Handler([](THtScriptParser&, TObject* instance, const std::u16string& member, TSlot* args,
                  int count, Variant& result) {
        // A null or differently typed instance makes the cast null, and the && then reports the
        // member as unhandled without touching it.
        auto* rating = dynamic_cast<TRating*>(instance);
        return rating && RatingMember(*rating, member, args, count, result);
      });

  // The builder is kept in a variable so that the counter events can be added to the same class
  // below. An object made by a script has no owning user, hence the null argument.
  auto resources =
      RegisterScriptClass<TResources>(u"TResources", engine)
          .Constructor(u"Create()", [] { return std::make_unique<TResources>(nullptr); })
          .Method(u"toString(): string", &TResources::toString)
          .Method(u"setValue(text: string)",
                  [](TResources& self, std::u16string text) { self.setValue(text); })
          .Method(u"ValueToZero()", &TResources::ValueToZero)
          .Method(u"DecMCaps(): integer", [](TResources& self) { return int32_t{self.DecMCaps()}; })
          .Property(u"dailyGames", u"integer",
                    [](TResources& self) { return int32_t{self.dailyGames()}; })
          .Property(u"monthlyGames", u"integer",
                    [](TResources& self) { return int32_t{self.monthlyGames()}; })
          .Property(u"monthlyTransfers", u"integer",
                    [](TResources& self) { return int32_t{self.monthlyTransfers()}; })
          .Property(u"monthlyRenames", u"integer",
                    [](TResources& self) { return int32_t{self.monthlyRenames()}; })
          .Property(u"monthlyCaps", u"integer",
                    [](TResources& self) { return int32_t{self.monthlyCaps()}; })
          .Handler([](THtScriptParser&, TObject* instance, const std::u16string& member, TSlot*,
                      int, Variant& result) {
            // The arguments are ignored, so toString gives the same text whatever is passed to it.
            auto* self = dynamic_cast<TResources*>(instance);
            if (!self || LowerName(TrimStr(member)) != u"tostring")
              return false;
            result = self->toString();
            return true;
          });
  // Each name must be paired with its own counter, since the counter alone decides which event
  // SetEvent changes.
  CounterEvent(resources, u"onDailyGamesChanged", rcDailyGames);
  CounterEvent(resources, u"onMonthlyGamesChanged", rcMonthlyGames);
  CounterEvent(resources, u"onMonthlyTransfersChanged", rcMonthlyTransfers);
  CounterEvent(resources, u"onMonthlyRenamesChanged", rcMonthlyRenames);
  CounterEvent(resources, u"onMonthlyCapsChanged", rcMonthlyCaps);

  // Cardinals are returned as int64_t because an id such as 4000000000 does not fit in int32_t.
  // ID, Role, Rank and Points have no setter, though Unserialize can still replace the first
  // three. The rating and rank events go through guarded setters, where nil keeps the handler;
  // onInvisibleChanged is assigned directly, so nil clears it.
  RegisterScriptClass<TUser>(u"TUser", engine)
      .Constructor(u"Create(aLang : String)",
                   [](std::u16string lang) {
                     // Scripts get users from the client; one they make is never the signed-in
                     // user.
                     auto user = std::make_unique<TUser>(false);
                     // A blank language leaves the default "en" in place, while " de " is stored
                     // as "de".
                     if (!TrimStr(lang).empty())
                       user->SetLang(TrimStr(lang));
                     return user;
                   })
      .Method(u"Clear()", &TUser::Clear)
      .Method(u"isMale(): boolean", &TUser::isMale)
      .Method(u"isFemale(): boolean", &TUser::isFemale)
      .Method(u"isNeuter(): boolean", &TUser::isNeuter)
      .Method(u"Serialize(): String", &TUser::Serialize)
      .Method(u"Unserialize(data : String) : Boolean",
              [](TUser& self, std::u16string data) { return self.Unserialize(data); })
      .Property(
          u"gender", u"integer", [](TUser& self) { return int32_t{self.GetGender()}; },
          [](TUser& self, int32_t v) { self.SetGender(static_cast<uint8_t>(v)); })
      .Property(u"ID", u"cardinal", [](TUser& self) { return int64_t{self.ID()}; })
      .Property(u"Points", u"int64",
                [](TUser& self) { return static_cast<int64_t>(self.Points()); })
      .Property(u"Version", u"cardinal", [](TUser& self) { return int64_t{self.Version()}; })
      .Property(
          u"Name", u"string", [](TUser& self) { return self.GetName(); },
          [](TUser& self, std::u16string v) { self.SetName(std::move(v)); })
      .Property(
          u"Lang", u"string", [](TUser& self) { return self.Lang(); },
          [](TUser& self, std::u16string v) { self.SetLang(std::move(v)); })
      .Property(u"Platform", u"string", [](TUser& self) { return self.Platform(); })
      .Property(u"Rank", u"integer", [](TUser& self) { return int32_t{self.Rank()}; })
      .Property(u"growthRate", u"cardinal", [](TUser& self) { return int64_t{self.growthRate()}; })
      .Property(u"Role", u"integer", [](TUser& self) { return int32_t{self.Role()}; })
      .Property(u"isMe", u"boolean", [](TUser& self) { return self.isMe(); })
      .Property(
          u"Volume", u"double", [](TUser& self) { return self.Volume(); },
          [](TUser& self, double v) { self.SetVolume(v); })
      .Property(
          u"Pan", u"double", [](TUser& self) { return self.Pan(); },
          [](TUser& self, double v) { self.SetPan(v); })
      .Property(
          u"onRatingChanged", u"variant", [](TUser&) { return Variant(); },
          [](TUser& self, Variant v) { self.SetOnRatingChanged(ScriptNotifyEvent(v)); })
      .Property(
          u"onRankChanged", u"variant", [](TUser&) { return Variant(); },
          [](TUser& self, Variant v) { self.SetOnRankChanged(ScriptNotifyEvent(v)); })
      .Property(
          u"onInvisibleChanged", u"variant", [](TUser&) { return Variant(); },
          [](TUser& self, Variant v) { self.onInvisibleChanged = ScriptNotifyEvent(v); })
      .Handler([](THtScriptParser&, TObject* instance, const std::u16string& member, TSlot* args,
                  int count, Variant& result) {
        // UserMember receives the raw member name and normalises it itself. Its false result is
        // passed on unchanged, which is how name and gender reads are declined here.
        auto* user = dynamic_cast<TUser*>(instance);
        return user && UserMember(*user, member, args, count, result);
      });
}

} // namespace qev::client
