#pragma once
// The module's exit hook: at interpreter exit it stops every SDK's work, and it marks the point,
// right before the interpreter finalises, where the way back into the interpreter closes
// (framework/released_lock.hpp).
#include <Python.h>

namespace dorvi_qev::sdk {

// Registers the hook with atexit, and has threading note the thread that ends the interpreter (at
// import). -1, with a Python error set, when the hook cannot be registered.
int register_exit_hook();

// Registers the hook anew when a program that ran the exit functions itself left it unregistered
// (see exit_hook.cpp); costs one atomic load otherwise. With the interpreter lock held.
void settle_exit_hook();

}  // namespace dorvi_qev::sdk
