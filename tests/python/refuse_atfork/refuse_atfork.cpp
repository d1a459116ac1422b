// Preloaded by a test: the system refuses every fork handler that _dorvi_qev registers, as it
// does when it has no memory left for one; other libraries' handlers are registered as usual.
// pthread_atfork is linked into each library and calls __register_atfork with the library's own
// handle, which names the library that registers.
#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace {

using RegisterAtfork = int (*)(void (*)(), void (*)(), void (*)(), void*);

bool from_the_module(void* library_handle) {
    Dl_info info{};
    return dladdr(library_handle, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "_dorvi_qev") != nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int __register_atfork(void (*before)(), void (*in_parent)(),
                                                                        void (*in_child)(), void* library_handle) {
    if (from_the_module(library_handle)) return ENOMEM;
    static const auto next = reinterpret_cast<RegisterAtfork>(dlsym(RTLD_NEXT, "__register_atfork"));
    return next != nullptr ? next(before, in_parent, in_child, library_handle) : ENOSYS;
}
