#include "base/thread_team.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

thread_local bool insideJob = false;

class ThreadTeam {
 public:
  // Helpers live as long as the process: they sleep when idle, and joining them at exit would
  // only make exit wait.
  static ThreadTeam& Shared() {
    static ThreadTeam* team = new ThreadTeam;
    return *team;
  }

  void Run(int members, const std::function<void(int)>& work) {
    std::lock_guard<std::mutex> turn(jobMutex_);
    const int helpers = StartHelpers(members - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = &work;
      members_ = helpers + 1;
      pending_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    insideJob = true;
    work(0);
    insideJob = false;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    work_ = nullptr;
    // Members that had no helper run here, in order.
    for (int m = helpers + 1; m < members; ++m) {
      lock.unlock();
      insideJob = true;
      work(m);
      insideJob = false;
      lock.lock();
    }
  }

 private:
  // Starts helpers until `wanted` exist (or no more can be); returns how many there are.
  int StartHelpers(int wanted) {
    if (int(helpers_.size()) >= wanted) return wanted;
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);  // inherited by the new threads
    while (int(helpers_.size()) < wanted) {
      const int member = int(helpers_.size()) + 1;
      // Called before the job's generation is counted: the new helper waits for that one.
      const unsigned seen = generation_;
      try {
        helpers_.emplace_back([this, member, seen] { Serve(member, seen); });
      } catch (const std::system_error&) {
        break;
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return std::min(wanted, int(helpers_.size()));
  }

  void Serve(int member, unsigned seen) {
    insideJob = true;  // a job's work that asks for a team runs on its own thread
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      if (member >= members_) continue;
      const std::function<void(int)>* work = work_;
      lock.unlock();
      (*work)(member);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex jobMutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* work_ = nullptr;
  int members_ = 0;
  int pending_ = 0;
  unsigned generation_ = 0;
  std::vector<std::thread> helpers_;
};

}  // namespace

void RunOnTeam(int members, const std::function<void(int member)>& work) {
  members = std::clamp(members, 1, kMaxTeamThreads);
  if (members == 1 || insideJob) {
    for (int m = 0; m < members; ++m) work(m);
    return;
  }
  ThreadTeam::Shared().Run(members, work);
}

void ForEachOnTeam(int members, int count, const std::function<void(int index)>& body) {
  if (count <= 0) return;
  std::atomic<int> next{0};
  RunOnTeam(std::min(members, count), [&](int) {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
  });
}

int UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}
