/*
 * Passes library events to one Python callable: a notification first reads an atomic flag, without
 * the interpreter lock, and makes and delivers a Python object only if that flag is set.
 */
#include "common/python/switchboard.h"

#include <Python.h>

#include <atomic>

#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"

namespace zem {
namespace {

PyRef notifier;  // guarded by the interpreter lock
std::atomic<bool> installed = false;

PyRef pythonString(std::string_view text) {
  const PyLock lock;
  return relayed(PyString_FromStringAndSize(text.data(), std::ssize(text)));
}

PyRef faceOf(const PythonExportableBase& object) {
  const PyLock lock;
  return relayed(object.pythonObject().release());
}

// The test of notifier repeats the one on the flag, this time under the lock, because the callable
// may have been removed in between.
void deliver(const PyRef& message) {
  const PyLock lock;
  // The callable may install its successor while it runs.
  if (const PyRef callable = notifier) {
    // The local reference keeps the callable alive if notifier is replaced during the call.
    relayed(PyObject_CallFunctionObjArgs(callable.get(), message.get(), nullptr));
  }
}

}  // namespace

void ZEMMessage::addarg(const PythonExportableBase& object) {
  arguments_.push_back(faceOf(object));
}

void ZEMMessage::addarg(std::string_view text) { arguments_.push_back(pythonString(text)); }

void ZEMMessage::addarg(int number) {
  const PyLock lock;
  arguments_.push_back(relayed(PyLong_FromLong(number)));
}

void init_switchboard_api(PyRef callable) {
  const PyLock lock;
  notifier = std::move(callable);
  // An empty callable clears the flag, so later notifications are dropped.
  installed = static_cast<bool>(notifier);
}

void switchboard_notify(std::string_view name) {
  if (installed) deliver(pythonString(name));
}

void switchboard_notify(const ZEMMessage& message) {
  if (installed) deliver(faceOf(message));
}

bool switchboardInstalled() { return installed; }

}  // namespace zem
