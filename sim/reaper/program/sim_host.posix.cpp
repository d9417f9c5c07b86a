// qev-sim's window system on Linux: the simulated one, in virtual time.
#include "sim/reaper/program/sim_host.h"

namespace qev::sim {

namespace {

// Puts a simulated window system in place for the process while the object lives, and passes run,
// message box, mutex and menu calls on to it. The manual clock drives it unless realTime is set.
class SimulatedHost final : public SimHost {
public:
  explicit SimulatedHost(bool realTime)
      : fSystem(realTime ? nullptr : &fClock), fRealTime(realTime) {
    platform::InstallWindowSystem(&fSystem);
  }
  ~SimulatedHost() override { platform::InstallWindowSystem(nullptr); }

  void RunFor(std::chrono::milliseconds span) override { fSystem.RunFor(span); }
  void RunUntilIdle() override { fSystem.RunUntilIdle(); }
  const char* TimeKind() const override { return fRealTime ? "real" : "virtual"; }
  std::vector<platform::RecordedMessageBox> MessageBoxes() const override {
    return fSystem.MessageBoxes();
  }
  std::optional<std::vector<std::string>> MutexNames() const override {
    return fSystem.MutexNames();
  }
  // True because the simulated system takes the choice; a host with the system's own menus returns
  // false.
  bool QueuePopupMenuChoice(int position) override {
    fSystem.QueuePopupMenuChoice(position);
    return true;
  }
  std::vector<platform::SimWindowSystem::PopupMenuShown> PopupMenus() const override {
    return fSystem.PopupMenus();
  }

private:
  // Declared before fSystem, which may hold its address: members are destroyed in reverse order,
  // so the clock outlives its user.
  platform::ManualClock fClock;
  platform::SimWindowSystem fSystem; // on its own real clock in real time
  bool fRealTime;
};

} // namespace

std::unique_ptr<SimHost> SimHost::Install(bool realTime) {
  return std::make_unique<SimulatedHost>(realTime);
}

} // namespace qev::sim
