// At the end of the interpreter its exit functions (atexit) run, then it finalises. The hook, one
// of them, stops every SDK's work (stop_everything_for_exit): from then on calls fail at once.
// The way back into the interpreter stays open while the other exit functions run (those
// registered before the import run after the hook, and may wait for a lock that a thread coming
// back from a call holds), and closes when they are done.
//
// The point where it closes: atexit lets go of every function it holds right after calling the
// last one, before the interpreter marks itself finalising (CPython 3.11 to 3.13, the interpreters
// tested here: _PyAtExit_Call runs the functions and clears them, then the finalisation sets the
// finalising state; the cover below does not depend on it). The hook holds a capsule whose
// destructor closes the way back, unless the exit functions ran because a program called them
// (see interpreter_is_ending), so the point is met
// only if atexit holds the last reference to the hook: the hook is registered through the
// register function of atexit's own module definition, never through the module's attribute
// `register`, which a program may have replaced before the import (with a wrapper that records
// what is registered, say), and which would keep the hook past that point.
//
// What the module relies on in the interpreter's end (3.11 to 3.13 alike): Py_FinalizeEx first
// calls threading._shutdown(), on the thread that ends the interpreter, which calls the functions
// given to threading._register_atexit before it waits for the non-daemon threads; then, on that
// same thread and with no Python code of its own running (checked with gdb: _PyAtExit_Call, no
// frame), the exit functions. The module has threading note that thread (at import, so threading
// is imported then); a program that runs the exit functions itself does so on another thread, or
// on that one with a frame of its own.
//
// Where the point is missed all the same (something else still holds the hook; an interpreter
// that lets go of its exit functions only once it finalises), a thread coming back during
// finalisation is ended by the interpreter, and that unwind passes through our frames
// (framework/released_lock.hpp): the thread ends as the interpreter's own daemon threads do.
//
// Last, once the interpreter has finalised and before the process destroys its static objects, the
// end waits a little for the threads still running our code without the interpreter lock (a daemon
// thread's order, failed at once but not yet returned): each reaches the way back, and stops there.
#include "sdk/exit_hook.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "framework/errors.hpp"
#include "framework/py_ref.hpp"
#include "framework/released_lock.hpp"
#include "sdk/callback.hpp"

namespace dorvi_qev::sdk {

namespace {

using framework::PyRef;

// Calls fail from now on; callables get a short while to return (their calls fail at once).
PyObject* at_exit(PyObject*, PyObject*) {
    return framework::guarded_object([] {
        stop_everything_for_exit();
        return Py_NewRef(Py_None);
    });
}

PyMethodDef at_exit_def = {"_dorvi_qev_at_exit", &at_exit, METH_NOARGS, nullptr};

// The thread that ends the interpreter, noted by threading's shutdown (see the top of this file):
// no thread until the end begins.
std::atomic<std::thread::id> ending_thread{};

PyObject* note_ending_thread(PyObject*, PyObject*) {
    ending_thread.store(std::this_thread::get_id());
    return Py_NewRef(Py_None);
}

PyMethodDef note_ending_thread_def = {"_dorvi_qev_interpreter_ends", &note_ending_thread, METH_NOARGS, nullptr};

// Has threading note the thread that ends the interpreter, once per process. Without threading's
// help (a version without _register_atexit, an import while the interpreter already ends, a
// shutdown that returns at once: 3.11's and 3.12's does when the thread that threading takes for
// the main one was seen to end before) no thread is noted and the way back stays open: a thread
// that comes back while the interpreter finalises is then ended by it (the cover above).
void watch_for_the_interpreters_end() {
    PyRef threading = PyRef::steal(PyImport_ImportModule("threading"));
    PyRef register_function =
        threading ? PyRef::steal(PyObject_GetAttrString(threading.get(), "_register_atexit")) : PyRef{};
    PyRef note =
        register_function ? PyRef::steal(PyCFunction_NewEx(&note_ending_thread_def, nullptr, nullptr)) : PyRef{};
    PyRef done =
        note ? PyRef::steal(PyObject_CallFunctionObjArgs(register_function.get(), note.get(), nullptr)) : PyRef{};
    if (!done) PyErr_Clear();
}

// Whether the exit functions run because the interpreter ends, rather than because a program ran
// them itself (atexit._run_exitfuncs(), as some frameworks do: from any thread, at any moment, also
// while the interpreter waits for its other threads at its end, also from a thread that runs no
// Python code of its own, such as one started on a builtin or on a C function). At its end the
// thread that threading noted runs them from the finalisation, with no frame. Neither threading's
// _SHUTTING_DOWN (set while the interpreter waits for its other threads, when a thread of the
// program may still run them) nor threading.main_thread() (the thread that first imported
// threading, which may have ended long before) nor the absence of a frame alone tells them apart.
bool interpreter_is_ending() {
    return ending_thread.load() == std::this_thread::get_id() && PyEval_GetFrame() == nullptr;
}

int register_hook();

// Set when the hook could not be registered anew: the next call into the module registers it.
std::atomic<bool> hook_owed{false};

// A pending call: an error here would surface in whatever the main thread runs at the moment.
int register_exit_hook_again(void*) {
    if (register_hook() < 0) {
        PyErr_Clear();
        hook_owed.store(true);
    }
    return 0;
}

// Marks a capsule whose hook atexit holds.
char registered_marker;

// Runs when atexit lets go of the hook: right before the interpreter finalises, unless a program
// ran the exit functions itself. From then on every thread but this one is kept from taking the
// interpreter lock again.
void on_exit_functions_done(PyObject* capsule) noexcept {
    if (PyCapsule_GetContext(capsule) != &registered_marker) return;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    try {
        if (interpreter_is_ending()) framework::close_way_back_to_interpreter();
        // The program goes on: the main thread registers the hook anew, for the real end. Not
        // from here, in the middle of atexit's clean-up.
        else if (Py_AddPendingCall(&register_exit_hook_again, nullptr) != 0)
            hook_owed.store(true);  // its queue is full
    } catch (...) {
        // Nothing to tell the interpreter from a capsule's destructor; the threads then stay as
        // the interpreter leaves its own daemon threads.
    }
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

// atexit's own register function: the one its module's definition holds, whatever the program
// made of the module's attribute.
PyRef atexit_register_function(PyObject* atexit) {
    if (PyModuleDef* definition = PyModule_GetDef(atexit); definition && definition->m_methods) {
        for (PyMethodDef* method = definition->m_methods; method->ml_name; ++method)
            if (std::string_view(method->ml_name) == "register")
                return PyRef::steal(PyCFunction_NewEx(method, atexit, nullptr));
    }
    PyErr_Clear();
    return PyRef::steal(PyObject_GetAttrString(atexit, "register"));
}

// Called by the interpreter at the very end of its finalisation (Py_AtExit), before the process
// destroys its static objects.
void wait_for_threads_in_our_code() { framework::wait_for_threads_away(std::chrono::seconds(2)); }

int register_hook() {
    PyRef atexit = PyRef::steal(PyImport_ImportModule("atexit"));
    if (!atexit) return -1;
    PyRef register_function = atexit_register_function(atexit.get());
    if (!register_function) return -1;
    PyRef capsule = PyRef::steal(PyCapsule_New(&registered_marker, "_dorvi_qev.exit", &on_exit_functions_done));
    if (!capsule) return -1;
    PyRef hook = PyRef::steal(PyCFunction_NewEx(&at_exit_def, capsule.get(), nullptr));
    if (!hook) return -1;
    PyRef done = PyRef::steal(PyObject_CallFunctionObjArgs(register_function.get(), hook.get(), nullptr));
    if (!done) return -1;
    return PyCapsule_SetContext(capsule.get(), &registered_marker);
}

}  // namespace

int register_exit_hook() {
    static const bool watched_to_the_end =
        Py_AtExit(&wait_for_threads_in_our_code) == 0 || std::atexit(&wait_for_threads_in_our_code) == 0;
    (void)watched_to_the_end;
    watch_for_the_interpreters_end();
    return register_hook();
}

void settle_exit_hook() {
    if (!hook_owed.load(std::memory_order_relaxed) || !hook_owed.exchange(false)) return;
    if (register_hook() < 0) {
        PyErr_Clear();
        hook_owed.store(true);
    }
}

}  // namespace dorvi_qev::sdk
