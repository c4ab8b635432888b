/*
 * Connects native code to the Python switchboard through a callable, and lets Python read a
 * message's arguments like a sequence.
 */
#include "common/python/switchboard.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(switchboard_mod, m) {
  m.def("init_switchboard_api", init_switchboard_api, takes<1, Callable>);

  m.type<ZEMMessage>()
      .def("name", &ZEMMessage::name)
      .def("__len__", &ZEMMessage::nargs)
      .def("__getitem__", [](const ZEMMessage& message, int i) {
        // The message's own argument count bounds the index.
        return message.getarg(
            itemIndex(i, message.nargs(), "Not that many arguments in ZEMMessage"));
      });
}

}  // namespace zem
