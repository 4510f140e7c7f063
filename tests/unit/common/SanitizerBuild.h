#pragma once

// OSTREL_SANITIZER_RUNTIME is 1 in a build whose sanitizer runtime owns malloc, free and thread
// creation (address, thread or memory sanitizer), with gcc or clang; 0 otherwise.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define OSTREL_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define OSTREL_SANITIZER_RUNTIME 1
 #endif
#endif
#ifndef OSTREL_SANITIZER_RUNTIME
 #define OSTREL_SANITIZER_RUNTIME 0
#endif
