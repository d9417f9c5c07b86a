// A small host for the engine's tests: print() writes to a transcript, and a registered test
// class stands in for the command system's classes (a section with the generated calls, commands
// with an execute event, the static classes reaper and say).
#pragma once

#include "extension/script/engine.h"
#include "extension/script/errors.h"
#include "extension/script/stdclasses.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qev::ext::script::testing {

struct FakeCommand {
  std::string name;
  std::string handler; // routine name given by the script
  int executed = 0;
};

struct FakeHost {
  std::string transcript;
  std::vector<std::string> initialized; // routines appended to reaper.onInitialized
  std::vector<std::unique_ptr<FakeCommand>> commands;
  std::vector<std::string> calls; // "addCmd 40001,40002 -> ___proc"
  int sectionMain = 0;
};

// Registers the test classes into a library that can be shared by several engines. The host
// state reaches handlers through the engine (see HostOf).
std::shared_ptr<const Library> TestLibrary();
// The FakeHost an engine was prepared with.
FakeHost& HostOf(Engine& engine);
// An engine with the test library and print() bound to `host`.
std::unique_ptr<Engine> MakeEngine(FakeHost& host);

// Compiles and runs; returns the transcript, or "ERROR: message (line n)".
std::string RunScript(Engine& engine, std::string_view text);

} // namespace qev::ext::script::testing
