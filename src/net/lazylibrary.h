// Forwarding functions for a shared library opened on first use: a program links these
// definitions instead of the library, the first call opens it and every call goes on to the
// library's own function. When the library cannot be opened, each call returns the given failure.
//
// Hidden visibility keeps the definitions out of the program's exported symbols, so a library
// loaded later that links the real one still binds to the real functions.

#pragma once

#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>

#define HL_HIDDEN __attribute__((visibility("hidden")))

// Defines `lib`'s handle, opened once by `soname`; a library that cannot be opened is reported
// once on stderr with `what`.
#define HL_LAZY_LIBRARY(lib, soname, what)                                                         \
    static void* lib##Handle;                                                                      \
    static pthread_once_t lib##Once = PTHREAD_ONCE_INIT;                                           \
    static void lib##Load(void)                                                                    \
    {                                                                                              \
        lib##Handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);                                       \
        if (!lib##Handle)                                                                          \
            fprintf(stderr, "%s unavailable: %s\n", what, dlerror());                              \
    }                                                                                              \
    /* Each function looks its target up once; threads may race to do so, which is harmless */    \
    /* because every lookup gives the same address. */                                             \
    static void* lib##Function(_Atomic(void*)* slot, const char* symbol)                           \
    {                                                                                              \
        void* fn = atomic_load_explicit(slot, memory_order_acquire);                               \
        if (!fn) {                                                                                 \
            pthread_once(&lib##Once, lib##Load);                                                   \
            fn = lib##Handle ? dlsym(lib##Handle, symbol) : NULL;                                  \
            atomic_store_explicit(slot, fn, memory_order_release);                                 \
        }                                                                                          \
        return fn;                                                                                 \
    }

#define HL_FORWARD(lib, ret, name, params, args, failed)                                           \
    HL_HIDDEN ret name params                                                                      \
    {                                                                                              \
        static _Atomic(void*) slot;                                                                \
        ret(*fn) params = (ret(*) params)lib##Function(&slot, #name);                              \
        return fn ? fn args : failed;                                                              \
    }

#define HL_FORWARD_VOID(lib, name, params, args)                                                   \
    HL_HIDDEN void name params                                                                     \
    {                                                                                              \
        static _Atomic(void*) slot;                                                                \
        void(*fn) params = (void(*) params)lib##Function(&slot, #name);                            \
        if (fn)                                                                                    \
            fn args;                                                                               \
    }
