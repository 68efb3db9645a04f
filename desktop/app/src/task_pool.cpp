/*
 * A fixed set of worker threads takes tasks from one queue shared under a mutex. Submit queues a
 * task and wakes one worker, and the destructor sets the stop flag, wakes every worker and joins
 * them.
 */
#include "trv/app/task_pool.hpp"

#include "trv/common/panic.hpp"

namespace trv::app {

TaskPool::TaskPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping discards no work. A worker returns only once the queue is empty, so tasks queued
      // before destruction still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    catch_panic(task);
  }
}

}  // namespace trv::app
