// The hosted rooms on a thread of their own: the rooms are made, used and ended on it, and the
// service's threads post work to it and wait a bounded time for the result, so that a room
// program that hangs holds up one request, not the service.
#pragma once

#include "sim/service/rooms/service_rooms.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qev::sim {

class RoomThread {
public:
  explicit RoomThread(RoomPackageLookup packages);
  // Runs the work posted before, then ends the rooms and the thread.
  ~RoomThread();
  RoomThread(const RoomThread&) = delete;
  RoomThread& operator=(const RoomThread&) = delete;

  // Runs `work` on the rooms' thread; nothing when it has not finished within `wait` (it still
  // runs, and its result is dropped) or when it threw.
  template <class T>
  std::optional<T> Run(std::function<T(ServiceRooms&)> work, std::chrono::milliseconds wait) {
    auto result = std::make_shared<std::promise<std::optional<T>>>();
    std::future<std::optional<T>> done = result->get_future();
    Post([result, work = std::move(work)](ServiceRooms& rooms) {
      try {
        result->set_value(work(rooms));
      } catch (...) {
        result->set_value(std::nullopt);
      }
    });
    if (done.wait_for(wait) != std::future_status::ready) {
      return std::nullopt;
    }
    try {
      return done.get();
    } catch (const std::future_error&) { // the rooms could not be made: the work never ran
      return std::nullopt;
    }
  }

  // Whether any work was posted: the rooms are made with the first, so before it no room is
  // open, and asking them would make them.
  bool Used() const { return fUsed; }

private:
  void Post(std::function<void(ServiceRooms&)> work);
  void Loop(RoomPackageLookup packages);

  std::mutex fLock;
  std::condition_variable fWake;
  std::deque<std::function<void(ServiceRooms&)>> fWork;
  bool fStop = false;
  std::atomic<bool> fUsed{false};
  std::thread fThread; // last: it uses the members above
};

} // namespace qev::sim
