// A session host for tests that records, in order, what the user would meet: the windows
// started, error boxes, sounds, pushes and the first reply of each sign-in.
#pragma once

#include "client/services/request.thread.h"

#include <string>
#include <vector>

namespace qev::client::testing {

template <class Base> struct SeenHost : Base {
  std::vector<std::string> seen;
  std::string FirstRequestPath() override { return "mwnd/main"; }
  void FirstReply(const std::string& reply) override { seen.push_back("first " + reply); }
  void Push(const std::string& from, const std::string& payload) override {
    seen.push_back("push " + from + " " + payload);
  }
  void StartWindow(const std::string& name, const std::vector<std::string>& params) override {
    std::string text = "window " + name;
    for (const std::string& param : params) {
      text += " " + param;
    }
    seen.push_back(text);
  }
  void ShowMessageErr(const std::string& text) override { seen.push_back("box " + text); }
  void PlaySound(const std::string& name) override { seen.push_back("sound " + name); }
};

} // namespace qev::client::testing
