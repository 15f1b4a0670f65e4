/*
 * Tests for RunOnTeam and ForEachOnTeam. RunOnTeam runs a job once for each member index, and the
 * calling thread takes member 0. The tests check that members run at the same time with SIGINT and
 * SIGTERM blocked, that a nested team runs on the outer member's own thread, and that jobs started
 * from two threads still visit each index exactly once.
 */
#include "base/thread_team.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ThreadTeam, EveryMemberRunsOnceTheCallerBeingTheFirst) {
  for (int members : {1, 2, 4, 7, 16, 40}) {
    std::mutex mutex;
    std::vector<int> runs(size_t(members), 0);
    std::set<std::thread::id> threads;
    std::thread::id first;
    RunOnTeam(members, [&](int member) {
      std::lock_guard<std::mutex> lock(mutex);
      ASSERT_LT(member, members);
      ++runs[size_t(member)];
      threads.insert(std::this_thread::get_id());
      if (member == 0) first = std::this_thread::get_id();
    });
    // Indexes at or above kMaxTeamThreads must get no run, and each member that does run must use
    // its own thread.
    const int expected = std::min(members, kMaxTeamThreads);
    for (int m = 0; m < members; ++m) EXPECT_EQ(runs[size_t(m)], m < expected ? 1 : 0) << m;
    EXPECT_EQ(first, std::this_thread::get_id());
    EXPECT_EQ(int(threads.size()), expected) << members;
  }
}

// All members run at the same time: each waits until every other has started.
TEST(ThreadTeam, MembersRunAtOnceOnThreadsThatBlockEverySignal) {
  std::atomic<int> started{0};
  std::atomic<int> unblocked{0};
  RunOnTeam(4, [&](int member) {
    ++started;
    while (started.load() < 4) std::this_thread::yield();
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    // Member 0 is left out because it runs on the caller, whose signal mask the team does not
    // change.
    if (member > 0 && !(sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM))) ++unblocked;
  });
  EXPECT_EQ(unblocked.load(), 0);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGTERM));  // the caller's own mask is left as it was
}

TEST(ThreadTeam, AJobInsideAJobRunsOnItsOwnThread) {
  std::atomic<int> inner{0}, wrongThread{0};
  RunOnTeam(3, [&](int) {
    const std::thread::id self = std::this_thread::get_id();
    RunOnTeam(4, [&](int) {
      ++inner;
      if (std::this_thread::get_id() != self) ++wrongThread;
    });
  });
  // There are 3 outer members, each starting 4 inner ones, so 3 × 4 = 12 inner runs.
  EXPECT_EQ(inner.load(), 12);
  EXPECT_EQ(wrongThread.load(), 0);
}

TEST(ThreadTeam, JobsFromSeveralThreadsTakeTurnsAndEachIndexIsVisitedOnce) {
  auto job = [](int count, std::vector<std::atomic<int>>& visits) {
    for (int round = 0; round < 50; ++round)
      ForEachOnTeam(4, count, [&](int i) { ++visits[size_t(i)]; });
  };
  std::vector<std::atomic<int>> a(1000), b(37);
  std::thread other([&] { job(37, b); });
  job(1000, a);
  other.join();
  for (const auto& v : a) ASSERT_EQ(v.load(), 50);
  for (const auto& v : b) ASSERT_EQ(v.load(), 50);
  // A count of zero must never call the job.
  ForEachOnTeam(4, 0, [](int) { FAIL(); });
  EXPECT_GE(UsableProcessors(), 1);
}

}  // namespace
