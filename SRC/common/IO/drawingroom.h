// What a GL context of Mesa's software renderer takes of the process, checked before one is made,
// and the errors of a draw, which VTK would only print.
#pragma once

#include <string>

namespace zem {

/// The threads that Mesa's software renderer is to start: as many for each X connection on which it
/// draws (its screen) and as many again for each GL context. Unless the user chose it with
/// LP_NUM_THREADS, it is set before each new screen, to what can be had then, up to this.
inline constexpr int preferredRendererThreads = 4;

/// Readies Mesa for a new GL context of `width` by `height` pixels: on a new X connection when
/// `newScreen`, Mesa then makes a screen for it too. Sets LP_NUM_THREADS for a new screen, unless
/// the user set it. Throws ErrResourceShortage, saying what ran short, unless the process can now
/// start the threads and map the address space that they take: without them Mesa waits for ever for
/// a thread that never started, or VTK aborts the process, or Mesa's compiler crashes it. Threads
/// or memory that another process takes after this returns cannot be foreseen.
void requireDrawingRoom(int width, int height, bool newScreen);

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
