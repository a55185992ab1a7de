/*
 * Decodes images on one background thread fed by a bounded queue. decode, called on the event
 * loop's thread, either queues a job or refuses it at once when 16 are already waiting. run takes
 * the jobs in order, decodes each one and queues its outcome back to the default main context. The
 * outcome is handed over only while the worker's alive_ token still exists.
 */
#include "gtk/image_worker.hpp"

#include <exception>

#include <glib.h>

#include "gtk/image_decode.hpp"

namespace drovika::platform::gtk {
namespace {

// Queued to the default main context even when no thread holds it at this moment, so that the
// task always runs on the thread that runs the event loop, never on the worker.
void queue_to_event_loop(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

ImageWorker::ImageWorker() : thread_([this](std::stop_token stop) { run(stop); }) {}

ImageWorker::~ImageWorker() {
  thread_.request_stop();
  thread_.join();
}

void ImageWorker::decode(std::vector<std::uint8_t> encoded, DecodedImage done) {
  {
    const std::scoped_lock lock(mutex_);
    if (waiting_.size() < kMaxWaiting) {
      waiting_.push_back({std::move(encoded), std::move(done)});
      wake_.notify_one();
      return;
    }
  }
  // A refusal is reported at once, on the caller's thread, after the lock is released.
  done(Error{"too many images are waiting to be decoded"});
}

ImageDecoder ImageWorker::decoder() {
  return [this](std::vector<std::uint8_t> encoded, DecodedImage done) {
    decode(std::move(encoded), std::move(done));
  };
}

void ImageWorker::run(std::stop_token stop) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // The wait gives false only when a stop is requested and no job is waiting, so jobs queued
      // before the stop are still decoded.
      if (!wake_.wait(lock, stop, [this] { return !waiting_.empty(); })) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Result<RgbaImage> image = Error{"the image could not be decoded"};
    try {
      image = decode_image(job.encoded);
    } catch (const std::exception& e) {
      image = Error{std::string("the image could not be decoded: ") + e.what()};
    }
    queue_to_event_loop([alive = std::weak_ptr<bool>(alive_), done = std::move(job.done),
                         image = std::move(image)]() mutable {
      // alive_ is destroyed only after the destructor has joined the thread, so any outcome that
      // reaches the loop afterwards finds it gone and is dropped.
      if (alive.lock()) done(std::move(image));
    });
  }
}

}  // namespace drovika::platform::gtk
