// The hook that detaches a finished progress's bar on the GUI thread.
#pragma once

namespace zem {

/// Installs the hook; calling it again changes nothing. The bar's method "disconnect" then runs at
/// once on the main thread, where its exception passes to the progress. A worker hands it to the
/// GTK main loop and waits, however long, until the GUI thread has run it; there its failure is
/// printed and goes no further.
void initialize();

}  // namespace zem
