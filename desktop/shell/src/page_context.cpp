/*
 * Builds the window's PageContext, which holds the page server over the embedded assets and the
 * bridge script text, on a thread created here with a larger stack, and blocks until that thread
 * ends. The thread and its caller share a ContextJob on the caller's stack: the thread fills in
 * the context, or sets the panicked flag, which becomes the returned error.
 */
#include "page_context.hpp"

#include <pthread.h>

#include <cstring>

#include "trv/common/error.hpp"
#include "trv/common/panic.hpp"

namespace trv::shell {

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextJob {
  std::unique_ptr<PageContext> context;
  bool panicked = false;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->panicked = !catch_panic([job] {
    job->context = std::make_unique<PageContext>(PageContext{PageServer(page_assets()), std::string(host_bridge_script())});
  });
  return nullptr;
}

}  // namespace

std::expected<std::unique_ptr<PageContext>, std::string> build_page_context() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) panic("unable to create thread with 8MiB stack: " + os_error_text(error));
  // The job lives on this function's stack, so the join must finish before job is read or goes out
  // of scope.
  pthread_join(thread, nullptr);
  if (job.panicked) return std::unexpected(std::string("the generated application context panicked during creation"));
  return std::move(job.context);
}

}  // namespace trv::shell
