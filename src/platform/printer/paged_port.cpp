/*
 * Splits the printer's bytes into one job a page and ends each finished job on a detached thread.
 * The program's thread writes, a watcher thread sends off a page left idle, and the ending threads
 * report through Endings, from which the next output takes the failure. mutex_ guards the port and
 * Endings has a mutex of its own; where both are needed, mutex_ is taken first.
 */
#include "platform/printer/paged_port.h"

#include <atomic>
#include <string>
#include <utility>

#include "contracts/run_time_error.h"

namespace merivand {

struct PagedPort::Endings {
  std::mutex mutex;
  std::condition_variable done;
  // Jobs handed to an ending thread that have not reported back yet; Finish waits for this to
  // reach 0.
  int running = 0;
  int failure = 0;
  std::string cause;
  // Once the program ends, a job still ending gives up at this time.
  std::atomic<PrinterClock::rep> cutOff{PrinterClock::time_point::max().time_since_epoch().count()};
  std::atomic<bool> programEnding{false};
};

PagedPort::PagedPort(std::chrono::milliseconds idle, std::chrono::milliseconds timeout, StopCheck stop)
    : idle_(idle),
      timeout_(timeout),
      stop_(PrinterWaits::Joined(std::move(stop), waits_)),
      endings_(std::make_shared<Endings>()) {}

PagedPort::~PagedPort() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so that the watcher cannot miss it between its test and its wait. The
    // lock is released before the join because the watcher needs it to leave its loop.
    stopping_ = true;
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  if (!finished_) Finish();
  // Jobs still ending give up now; they may outlive the port.
  endings_->cutOff = PrinterClock::now().time_since_epoch().count();
}

int PagedPort::Open() {
  const std::lock_guard lock(mutex_);
  return TakeFailure();
}

int PagedPort::Write(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  if (const int failure = TakeFailure(); failure != 0) return failure;
  while (!bytes.empty()) {
    // Up to and including a form feed: the rest belongs to the next page.
    const auto feed = bytes.find(kFormFeed);
    // "ab\fcd" is cut into "ab\f", which is written and sent off, and "cd", which starts a second
    // job that stays open.
    const std::size_t length = feed == std::string_view::npos ? bytes.size() : feed + 1;
    if (!job_ && Blank(bytes.substr(0, length))) {
      bytes.remove_prefix(length);
      continue;
    }
    if (!job_) {
      int failure = 0;
      std::string cause;
      job_ = StartJob(failure, cause);
      if (!job_) {
        cause_ = cause;
        return failure != 0 ? failure : err::DeviceIoError;
      }
      if (!job_->Notice().empty()) notice_ = job_->Notice();
      lastWrite_ = PrinterClock::now();
      if (!watcher_.joinable()) watcher_ = std::thread([this] { WatchIdle(); });
      // With no job open the watcher sleeps without a time limit, so it has to be woken to start
      // timing this one.
      wake_.notify_all();
    }
    if (const int failure = job_->Write(bytes.substr(0, length)); failure != 0) return Drop(failure);
    lastWrite_ = PrinterClock::now();
    bytes.remove_prefix(length);
    if (feed != std::string_view::npos) SendOff();
  }
  return TakeFailure();
}

void PagedPort::Close() {
  const std::lock_guard lock(mutex_);
  if (!job_) return;
  if (const int failure = job_->Settle(); failure != 0) {
    // Keep takes cause_ by reference, so it reads the text Drop has just put there, whichever
    // argument is evaluated first.
    Keep(Drop(failure), cause_);
    return;
  }
  // A command that ended before it took the page: the message comes at the
  // next output, inside the same print-out.
  if (int result = 0; job_->Ended(result)) {
    Keep(result, job_->Cause());
    job_.reset();
  }
}

int PagedPort::Draw(const DrawnPage& page) {
  const std::lock_guard lock(mutex_);
  if (const int failure = TakeFailure(); failure != 0) return failure;
  SendOff();
  int failure = 0;
  std::string cause;
  std::string document;
  std::unique_ptr<PrintJob> job = StartDrawnJob(page, document, failure, cause);
  if (!job) {
    cause_ = cause;
    return failure != 0 ? failure : err::DeviceIoError;
  }
  if (!job->Notice().empty()) notice_ = job->Notice();
  // Drop and SendOff work on job_. The lock is held until the job is gone again, so the watcher
  // never measures it against an old lastWrite_.
  job_ = std::move(job);
  if (const int written = job_->Write(document); written != 0) return Drop(written);
  SendOff();
  return 0;
}

bool PagedPort::PageOpen() const {
  const std::lock_guard lock(mutex_);
  return job_ != nullptr;
}

void PagedPort::NamePage(std::string_view title) {
  const std::lock_guard lock(mutex_);
  pageName_ = title;
}

std::string PagedPort::Cause() const {
  const std::lock_guard lock(mutex_);
  return cause_;
}

std::string PagedPort::TakeNotice() {
  const std::lock_guard lock(mutex_);
  return std::exchange(notice_, {});
}

int PagedPort::Drop(int failure) {
  cause_ = job_->Cause();
  job_->Abandon();
  job_.reset();
  return failure;
}

void PagedPort::Keep(int failure, const std::string& cause) {
  if (failure == 0) return;
  const std::lock_guard endingsLock(endings_->mutex);
  // The first failure wins: if 24 is kept and 57 follows before the next output, 24 is reported
  // and 57 is lost.
  if (endings_->failure == 0) {
    endings_->failure = failure;
    endings_->cause = cause;
  }
}

void PagedPort::Finish() {
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    // Both values are set before SendOff, so the job sent off here sees them from its start, and
    // jobs already ending share them too.
    endings_->cutOff = (PrinterClock::now() + kJobFinishGrace).time_since_epoch().count();
    endings_->programEnding = true;
    SendOff();
  }
  // A little past the jobs' own cut-off, so that a job that gives up at it is
  // seen to.
  const PrinterDeadline grace(kJobFinishGrace + std::chrono::milliseconds(200));
  std::unique_lock lock(endings_->mutex);
  endings_->done.wait_until(lock, grace.Due(), [this] { return endings_->running == 0; });
}

int PagedPort::TakeFailure() {
  const std::lock_guard endingsLock(endings_->mutex);
  int failure = endings_->failure;
  if (failure != 0) cause_ = endings_->cause;
  // Clearing it makes a failure show only once. If the open job has failed as well, the kept
  // failure is the one reported.
  endings_->failure = 0;
  // A job that ended by itself (a command that exited) ends its page.
  if (int result = 0; job_ && job_->Ended(result)) {
    if (failure == 0 && result != 0) {
      failure = result;
      cause_ = job_->Cause();
    }
    job_.reset();
  }
  return failure;
}

void PagedPort::SendOff() {
  if (!job_) return;
  {
    const std::lock_guard endingsLock(endings_->mutex);
    // Counted before the thread starts; otherwise Finish could find 0 while this job was still on
    // its way.
    ++endings_->running;
  }
  std::thread([endings = endings_, job = std::move(job_), timeout = timeout_]() mutable {
    PrinterDeadline deadline(timeout, nullptr, &endings->cutOff);
    const int result = job->End(deadline, endings->programEnding);
    const std::string cause = job->Cause();
    // The job is destroyed before the count falls, so its destructor has run by the time Finish
    // sees 0.
    job.reset();
    const std::lock_guard lock(endings->mutex);
    if (endings->failure == 0 && result != 0) {
      endings->failure = result;
      endings->cause = cause;
    }
    --endings->running;
    endings->done.notify_all();
  }).detach();
}

void PagedPort::WatchIdle() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!job_) {
      wake_.wait(lock);
      continue;
    }
    const auto due = lastWrite_ + idle_;
    // Each wake-up works out the time again: with an idle time of 5 s, a write at 3 s moves the
    // end to 8 s, so waking at 5 s only leads to another wait.
    if (PrinterClock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    SendOff();
  }
}

}  // namespace merivand
