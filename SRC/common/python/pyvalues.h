// Reading Python objects from library code. All of this needs the interpreter lock, and relays a
// Python exception as pythonErrorRelay does.
#pragma once

#include <string>

#include "common/python/pyref.h"

namespace zem {

PyRef attribute(const PyRef& object, const char* name);
std::string textOf(const PyRef& object);
double floatOf(const PyRef& object);
/// A number beyond the range of int raises OverflowError.
int intOf(const PyRef& object);
bool truthOf(const PyRef& object);

}  // namespace zem
