// Errors of the client's script language: the exception objects scripts see and the C++
// exception that carries them through the interpreter and out to the host.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <exception>
#include <memory>
#include <string>

namespace qev::client {

class THtScriptParser;

// The platform's exception class as scripts see it ("on E do ... E.Message").
class Exception : public TObject {
public:
  explicit Exception(std::u16string message) : Message(std::move(message)) {}
  std::u16string ClassName() const override { return u"Exception"; }
  bool InheritsFrom(std::u16string_view className) const override;
  std::u16string Message;
};

// The error of the script language: parse errors and the engine's run-time errors.
class EHtScriptException : public Exception {
public:
  using Exception::Exception;
  std::u16string ClassName() const override { return u"EHtScriptException"; }
  bool InheritsFrom(std::u16string_view className) const override;
  THtScriptParser* Sender = nullptr;
  int SourcePos = -1; // 1-based character position
  int Line = -1;      // 0-based line; -1 until known
  std::u16string ScriptUnit;
  std::u16string LastLineText;
  std::u16string ExceptionStack;
};

// The exception class that scripts raise themselves.
class ECustomException : public Exception {
public:
  using Exception::Exception;
  std::u16string ClassName() const override { return u"ECustomException"; }
  bool InheritsFrom(std::u16string_view className) const override;
};

// What the interpreter throws: the raised object, owned while it travels when the engine made it.
// Hosts catch this (or std::exception) around Compile, Run and RunFunction.
class ScriptException : public std::exception {
public:
  explicit ScriptException(std::shared_ptr<Exception> object);
  // A script's "raise" of an object it does not own.
  explicit ScriptException(uint32_t handle);
  const char* what() const noexcept override { return fWhat.c_str(); }
  // The raised object; nil when it was freed meanwhile.
  TObject* Object() const;
  uint32_t Handle() const { return fHandle; }
  // The object as the platform's exception class (nil for any other object).
  Exception* AsException() const;
  EHtScriptException* AsScriptError() const;
  std::u16string Message() const;
  void Refresh(); // recomputes what() after the message was completed

private:
  std::shared_ptr<Exception> fOwned;
  uint32_t fHandle = 0;
  std::string fWhat;
};

// Raises EHtScriptException with a finished message.
[[noreturn]] void RaiseScriptError(std::u16string message, THtScriptParser* sender = nullptr,
                                   int line = -1, int sourcePos = -1);

} // namespace qev::client
