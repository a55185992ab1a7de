#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/service_support.hpp"

namespace drovika::platform::gtk {

// Decodes the images that pages hand over on a thread of its own, one at a time, so that
// neither the event loop nor the threads that serve pages ever wait on one. Each outcome is
// handed back on the event loop; none is once the worker is gone.
class ImageWorker {
 public:
  // More waiting images than this are refused at once.
  static constexpr std::size_t kMaxWaiting = 16;

  ImageWorker();
  ~ImageWorker();
  ImageWorker(const ImageWorker&) = delete;
  ImageWorker& operator=(const ImageWorker&) = delete;

  // Call on the event loop's thread.
  void decode(std::vector<std::uint8_t> encoded, DecodedImage done);
  // A decoder for the page services that hands its work to this worker.
  ImageDecoder decoder();

 private:
  struct Job {
    std::vector<std::uint8_t> encoded;
    DecodedImage done;
  };

  void run(std::stop_token stop);

  // Outcomes check it on the event loop: the worker may be gone by the time they arrive.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> waiting_;
  std::jthread thread_;
};

}  // namespace drovika::platform::gtk
