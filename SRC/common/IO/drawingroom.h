// What a GL context of Mesa's software renderer takes of the process, checked before one is made,
// and the errors of a draw, which VTK would only print.
#pragma once

#include <string>
#include <vector>

namespace zem {

/// The threads of each kind that Mesa's software renderer is to start for a screen, unless the user
/// chose them with LP_NUM_THREADS: as many as can be had then, up to this. One a core that the
/// process may use: a CPU that it may run on (sched_getaffinity), within the CPU time that its
/// cgroups allow (v2's cpu.max, v1's cpu.cfs_quota_us), a share of a core counted as a core; none
/// for one core; no more than Mesa starts.
int preferredRendererThreads();

/// Mesa's threads of each of its two kinds, rasterizers and compute workers, for a screen made
/// while LP_NUM_THREADS is `chosen` (null where it is not set), read as Mesa reads it: strtol in
/// any base, a value without digits standing for the default (the CPUs that the process may run
/// on, or none for one), cut to an unsigned int and clamped to 32. "-1" is 32, "0x10" 16, "abc" the
/// default.
int rendererThreads(const char* chosen);

/// Readies Mesa for a GL context of `width` by `height` pixels: one on a new X connection when
/// `newScreen`, where Mesa makes a screen for it, which starts the screen's threads; one on a
/// connection that has a screen, or one whose frame buffers are to take a new size, otherwise,
/// which needs only memory. Throws ErrResourceShortage, saying what ran short, unless the process
/// can now start the threads and have the memory that they take (room under caps on its address
/// space and data, and in the memory cgroups that hold it): without them Mesa waits for ever for a
/// thread that never started, or VTK aborts the process, or Mesa's compiler crashes it, or the
/// kernel kills it. Threads or memory that another process takes after this cannot be foreseen.
///
/// Mesa reads LP_NUM_THREADS once, as it makes a screen. For a new screen, unless the user set it,
/// it is set while this lives, to what can be had now, and taken out again when this ends, so that
/// the process's children see the environment that the user gave. Make the context, and with it
/// the screen, while this lives.
class DrawingRoom {
public:
  DrawingRoom(int width, int height, bool newScreen);
  ~DrawingRoom();
  DrawingRoom(const DrawingRoom&) = delete;
  DrawingRoom& operator=(const DrawingRoom&) = delete;

  /// Of a new screen: the threads that Mesa starts for it, its shader cache's one included.
  int threads() const { return threads_; }
  /// Once the new screen's first context is made, which starts Mesa's threads, and before it draws:
  /// throws ErrResourceShortage unless every rasterizer that Mesa was asked for started. A thread
  /// can still be taken by another between the count before and Mesa's start of its own; Mesa then
  /// goes on with the rasterizers that it has, and its draws wait for ever for those that it lacks.
  /// The context and the screen are then to be closed, with the connection, never drawn on: a
  /// context that has drawn nothing waits for no rasterizer as it goes.
  void confirmRasterizers() const;
  /// Once the context is made. Keeps Mesa's renderer loaded for the life of the process: Mesa
  /// unloads it with its last screen, and leaves behind the 10 MiB of code memory that it maps at
  /// its first draw; loaded again, for the next screen, it maps as much anew.
  void made() const;
  /// Once the connection of a screen made with `threads` threads() has closed, and its threads
  /// have ended. A screen not said to be closed is counted as live, which asks more room.
  static void closed(int threads);
  /// In a child of fork, from the handler of forks that runs there first. Where the parent had a
  /// screen, the child leaves without the exit handlers that ran before the fork's: Mesa's, made
  /// with the parent's first screen, joins the threads of every screen that was made, and those of
  /// the parent's are not in the child, whose own stacks may even have taken their place.
  static void afterForkInChild();

private:
  int threads_ = 0, rasterizers_ = 0;
  bool setThreads_ = false;
  std::vector<int> tasksBefore_;  // the process's threads, sorted, as the screen was readied
};

/// Holds, while it lives, what VTK reports as an error on this thread, which it would otherwise
/// only print: a draw that VTK reports as failed, with a frame buffer that could not be made, draws
/// black. The errors are printed as before.
class DrawingComplaints {
public:
  DrawingComplaints();
  ~DrawingComplaints();
  DrawingComplaints(const DrawingComplaints&) = delete;
  DrawingComplaints& operator=(const DrawingComplaints&) = delete;

  /// Throws ErrResourceShortage with VTK's first error since this was made, if there was one.
  void check() const;

private:
  std::string first_;
  std::string* outer_;  // that of the complaints that this one hides
};

}  // namespace zem
