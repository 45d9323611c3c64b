// Whether this build runs under AddressSanitizer or ThreadSanitizer. They
// reserve terabytes of address space and double the memory a program holds,
// so neither a limit on it nor a peak means anything there.
#pragma once

namespace e2e {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

}  // namespace e2e
