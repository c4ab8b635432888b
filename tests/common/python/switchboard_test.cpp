/*
 * Sends messages from C++ to Python subscribers, and checks the arguments that arrive and the
 * error that comes back.
 */
#include "common/python/switchboard.h"

#include <Python.h>

#include "common/progress/progress.h"
#include "common/python/pythonlock.h"
#include "common/runtime/zemerror.h"
#include "support/expecterror.h"

namespace zem {
namespace {

// A script that raises makes this false. Scripts share the module __main__, so a later one still
// sees `seen`.
bool runs(const char* script) {
  const PyLock lock;
  return PyRun_SimpleString(script) == 0;
}

TEST(Switchboard, SubscribersGetTheArgumentsAndTheSenderGetsTheirErrors) {
  ASSERT_TRUE(runs(R"(
from radare.common import switchboard
from radare.SWIG.common import zemerror

def refuse():
    raise zemerror.ErrSetupError("not now")

seen = []
switchboard.subscribe("refused", refuse)
switchboard.subscribe("plain", lambda: seen.append("plain"))
switchboard.subscribe("full", lambda n, text, face: seen.extend([repr(n), text, face.name()]))
)"));
  EXPECT_ERROR(switchboard_notify("refused"), ErrSetupError, "not now");
  switchboard_notify("plain");
  // A message without subscribers is no error and leaves `seen` as it was.
  switchboard_notify("unheard");
  ZEMMessage message("full");
  message.addarg(7);
  message.addarg("x");
  message.addarg(*getProgress("passed", DEFINITE));
  switchboard_notify(message);
  // The C++ integer arrives as a Python long, hence 7L.
  EXPECT_TRUE(runs("assert seen == ['plain', '7L', 'x', 'passed'], seen"));
}

}  // namespace
}  // namespace zem
