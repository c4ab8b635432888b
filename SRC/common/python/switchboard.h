// The channel by which library code announces events to the application layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/python/pythonexportable.h"
#include "common/runtime/weakref.h"

namespace zem {

/// A named message with arguments. Its Python face is valid only while it is being delivered, and
/// refuses to stand for it once the message is gone.
class ZEMMessage : public PythonExportable<ZEMMessage>, public WeakTarget {
public:
  explicit ZEMMessage(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }

  /// Each appends one argument: the object's face, a str, or a long.
  void addarg(const PythonExportableBase& object);
  void addarg(std::string_view text);
  void addarg(int number);

  int nargs() const { return static_cast<int>(arguments_.size()); }
  /// The index is not checked.
  const PyRef& getarg(int i) const { return arguments_[i]; }

  std::string_view classname() const override { return "ZEMMessage"; }
  std::string_view modulename() const override { return "radare.SWIG.common.switchboard"; }

private:
  std::string name_;
  std::vector<PyRef> arguments_;
};

/// Installs the callable that receives every message from now on.
void init_switchboard_api(PyRef callable);

/// Calls the switchboard, on this thread, with the name or with the message's face, and relays its
/// exception. Without a switchboard the message is dropped. The caller should hold no lock.
void switchboard_notify(std::string_view name);
void switchboard_notify(const ZEMMessage& message);

/// Whether a switchboard is installed. Until then there may be no interpreter to make arguments.
bool switchboardInstalled();

}  // namespace zem
