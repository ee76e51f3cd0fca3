#pragma once
// Whether a limit on the program's address space (ulimit -v, prlimit --as) can be tried in
// this build: the sanitizers' shadow memory alone is past any such limit.

namespace stable_stretch::testing {

// Why no such limit can be tried here, or nullptr.
constexpr const char* sanitizerBeyondAddressLimits() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "the program is built with a sanitizer, whose shadow memory passes any such limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return "the program is built with a sanitizer, whose shadow memory passes any such limit";
#endif
#endif
    return nullptr;
}

}  // namespace stable_stretch::testing
