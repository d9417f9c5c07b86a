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
  {
    std::lock_guard guard(fLock);
    fWork.push_back(std::move(work));
  }
  fWake.notify_all();
}

void RoomThread::Loop(RoomPackageLookup packages) {
  // Rooms that cannot be made answer nothing: every wait for them ends empty.
  std::unique_ptr<ServiceRooms> rooms;
  try {
    rooms = std::make_unique<ServiceRooms>(std::move(packages));
  } catch (...) {
    rooms.reset();
  }
  for (;;) {
    std::unique_lock guard(fLock);
    fWake.wait(guard, [this] { return fStop || !fWork.empty(); });
    if (fWork.empty()) {
      return;
    }
    std::function<void(ServiceRooms&)> work = std::move(fWork.front());
    fWork.pop_front();
    guard.unlock();
    if (rooms) {
      work(*rooms);
    }
  }
}

} // namespace qev::sim
