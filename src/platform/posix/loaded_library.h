// The calls of a library loaded at run time (dlopen), bound by name. Every
// call or none: a library that lacks one of them is not used.
#pragma once

#include <dlfcn.h>

namespace merivand {

template <typename Function>
bool BindCall(void* handle, const char* name, Function& function) {
  void* address = dlsym(handle, name);
  if (address == nullptr) return false;
  function = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace merivand
