#include "platform/SystemLibrary.h"

#include <dlfcn.h>

namespace quorvel {

SystemLibrary::SystemLibrary(const char* name, const char* purpose) : name_(name), purpose_(purpose) {
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = purpose_ + ": " + (reason != nullptr ? reason : name);
    }
}

void* SystemLibrary::Lookup(const char* symbol, bool required) {
    // Looked up through the library's handle, which searches the libraries it loaded too.
    void* function = handle_ != nullptr ? dlsym(handle_, symbol) : nullptr;
    if (function == nullptr && required && handle_ != nullptr) error_ = purpose_ + ": " + name_ + " has no " + symbol;
    return function;
}

}  // namespace quorvel
