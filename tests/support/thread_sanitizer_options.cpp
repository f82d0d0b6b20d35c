// What ThreadSanitizer does in the test executables unless TSAN_OPTIONS says
// otherwise. The OpenMP runtime is not instrumented; its own tool library
// tells the sanitizer how its barriers and hand-outs order the threads, and
// the runtime's internal accesses would otherwise be reported as races. The
// first race ends the run, so that a test that meets one fails at once.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1 halt_on_error=1 second_deadlock_stack=1";
}
#endif
#endif
