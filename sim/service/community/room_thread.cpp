// The rooms' thread: a queue of posted work, run in order.
#include "sim/service/community/room_thread.h"

namespace qev::sim {

RoomThread::RoomThread(RoomPackageLookup packages)
    : fThread([this, packages = std::move(packages)]() mutable { Loop(std::move(packages)); }) {}

RoomThread::~RoomThread() {
  {
    std::lock_guard guard(fLock);
    fStop = true;
  }
  fWake.notify_all();
  fThread.join();
}

void RoomThread::Post(std::function<void(ServiceRooms&)> work) {
  fUsed = true;
  {
    std::lock_guard guard(fLock);
    fWork.push_back(std::move(work));
  }
  fWake.notify_all();
}

void RoomThread::Loop(RoomPackageLookup packages) {
  // The rooms are made with the first work for them: they take the client's process-wide state
  // (its UI thread's place, timers, script engine), which a process that runs a client of its own
  // and asks for no room keeps for that client. Rooms that cannot be made answer nothing: every
  // wait for them ends empty.
  std::unique_ptr<ServiceRooms> rooms;
  bool made = false;
  for (;;) {
    std::unique_lock guard(fLock);
    fWake.wait(guard, [this] { return fStop || !fWork.empty(); });
    if (fWork.empty()) {
      return;
    }
    std::function<void(ServiceRooms&)> work = std::move(fWork.front());
    fWork.pop_front();
    guard.unlock();
    if (!made) {
      made = true;
      try {
        rooms = std::make_unique<ServiceRooms>(std::move(packages));
      } catch (...) {
        rooms.reset();
      }
    }
    if (rooms) {
      work(*rooms);
    }
  }
}

} // namespace qev::sim
