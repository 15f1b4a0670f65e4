#pragma once
// One team of helper threads for the whole process, shared by the parallel loops that replay
// records and re-mesh blocks. Helpers are started once, on first use, and between jobs they
// sleep on a condition variable: an idle helper takes no processor time from the other programs
// on the machine, as a spinning one would at every frame. Helpers block every signal, so a
// signal meant for the thread that asked for the work (which may have blocked it) never lands on
// a helper.
#include <functional>

// The most threads a job can have, the caller among them.
inline constexpr int kMaxTeamThreads = 16;

// Runs work(member) for member 0 to members - 1 on that many threads at once, the calling thread
// being member 0, and returns when all have returned. members is clamped to 1..kMaxTeamThreads;
// with 1, or when helpers cannot be started, or when called from inside a job, every member runs
// on the calling thread, one after another. Jobs from different threads take turns.
void RunOnTeam(int members, const std::function<void(int member)>& work);

// Calls body(i) for i from 0 to count - 1 on `members` threads, each taking the next index as it
// finishes one: for items of uneven cost.
void ForEachOnTeam(int members, int count, const std::function<void(int index)>& body);

// The processors this process may run on (its affinity), at least 1.
int UsableProcessors();
