// The script event adapters.
#include "extension/commands/reacommands.adapters.h"

#include <stdexcept>

namespace qev::ext {

using script::Value;

namespace {

// The routine of a handler name; none for an empty name or "0".
script::RoutineRef Routine(script::Engine& engine, const std::string& name) {
  if (name.empty() || name == "0") {
    return {};
  }
  // Looked up once, when the handler is bound: a wrong name fails at that point and not at the
  // first event.
  const script::RoutineRef ref = engine.FindRoutine(name);
  if (!ref) {
    throw std::runtime_error("Method event not found: " + name);
  }
  return ref;
}

// A sender with no instance, or of a class the engine does not know, reaches the routine as an
// empty value instead of stopping the event.
Value SenderValue(script::Engine& engine, const TScriptSender& sender) {
  const script::ClassDef* cls = engine.FindClass(sender.ClassName);
  return sender.Instance == nullptr || cls == nullptr ? Value()
                                                      : Value::Object(sender.Instance, cls);
}

// Turns a failed call into an exception with the engine's message. The adapters copy the second
// argument back only after this returns, so a failed routine leaves the event's value as it was.
void Invoke(script::Engine& engine, script::RoutineRef routine, std::span<Value> args) {
  script::EventAdapter adapter(engine, routine);
  if (!adapter.Invoke(args)) {
    throw std::runtime_error(engine.ErrorMessage());
  }
}

// Keeps the low 16 bits of whatever number the script left: 65601 comes back as 65, and -1 as
// 65535.
std::uint16_t KeyOf(const Value& value) {
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value.ToInt()) & 0xFFFFu);
}

} // namespace

TCommandExecuteEvent CommandExecuteAdapter(script::Engine& engine, const std::string& routine) {
  const script::RoutineRef ref = Routine(engine, routine);
  if (!ref) {
    return {};
  }
  // The engine is held by reference and the routine by value. args has its own copy of done, so
  // the event's caller sees a change only through the assignment after Invoke.
  return [&engine, ref](TCommand& sender, bool& done) {
    Value args[2] = {Value::Object(&sender, engine.FindClass("TCommand")), Value(done)};
    Invoke(engine, ref, args);
    done = args[1].ToBool();
  };
}

TScriptFormattedValueEvent FormattedValueAdapter(script::Engine& engine,
                                                 const std::string& routine) {
  const script::RoutineRef ref = Routine(engine, routine);
  if (!ref) {
    return {};
  }
  return [&engine, ref](const TScriptSender& sender, std::string& valStr) {
    Value args[2] = {SenderValue(engine, sender), Value(valStr)};
    Invoke(engine, ref, args);
    valStr = args[1].ToString();
  };
}

TKeyPressEvent KeyPressAdapter(script::Engine& engine, const std::string& routine) {
  const script::RoutineRef ref = Routine(engine, routine);
  if (!ref) {
    return {};
  }
  return [&engine, ref](const TScriptSender& sender, std::uint16_t& key, bool alt, bool shift,
                        bool ctrl) {
    Value args[5] = {SenderValue(engine, sender), Value(static_cast<int>(key)), Value(alt),
                     Value(shift), Value(ctrl)};
    Invoke(engine, ref, args);
    key = KeyOf(args[1]);
  };
}

TKeyboardPreprocessorEvent KeyboardPreprocessorAdapter(script::Engine& engine,
                                                       const std::string& routine) {
  const script::RoutineRef ref = Routine(engine, routine);
  if (!ref) {
    return {};
  }
  return [&engine, ref](const TScriptSender& sender, std::uint16_t& key, bool down, bool alt,
                        bool shift, bool ctrl) {
    // The order here is the order of the script routine's parameters, with down between the key
    // and the modifiers. Only args[1] is read back, so changes the routine makes to the flags go
    // no further.
    Value args[6] = {SenderValue(engine, sender),
                     Value(static_cast<int>(key)),
                     Value(down),
                     Value(alt),
                     Value(shift),
                     Value(ctrl)};
    Invoke(engine, ref, args);
    key = KeyOf(args[1]);
  };
}

TScriptNotifyEvent NotifyAdapter(script::Engine& engine, const std::string& routine) {
  const script::RoutineRef ref = Routine(engine, routine);
  if (!ref) {
    return {};
  }
  return [&engine, ref](const TScriptSender& sender) {
    Value args[1] = {SenderValue(engine, sender)};
    Invoke(engine, ref, args);
  };
}

} // namespace qev::ext
