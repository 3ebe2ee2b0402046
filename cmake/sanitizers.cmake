# Sanitizer builds: ZELK_SANITIZE=address (AddressSanitizer with UndefinedBehaviorSanitizer,
# every finding fatal), thread (ThreadSanitizer) or fuzzer (libFuzzer coverage with
# AddressSanitizer; clang). Everything the build compiles gets it.
set(ZELK_SANITIZE "" CACHE STRING "Sanitizer build: address, thread or fuzzer (empty: none)")
if(ZELK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(ZELK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ZELK_SANITIZE STREQUAL "fuzzer")
  # libFuzzer's coverage everywhere; the fuzz targets add its driver when they link.
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
elseif(NOT ZELK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZELK_SANITIZE: '${ZELK_SANITIZE}' is not address, thread or fuzzer")
endif()

# The suites that start threads (GoogleTest filter patterns): the only ones the thread
# sanitizer build runs. The recorder's and the model download's suites join this list.
set(zelk_thread_suites
  # the alert request and its outcomes
  AlertRequest*
  */AlertRequest.*
  HttpClientFailures.*
  # the per-press threads, with twenty presses in two seconds
  AlertPress.*
  AlertKeyX11.TwentyPresses*
  AlertKeyX11.TwoPresses*
  # the log's rotation under concurrent writers, and lines that wait for another writer
  AlertLog.ConcurrentWritersNeverInterleaveAcrossRotations
  AlertLog.LinesMadeDuringAHold*
  AlertLog.LineHandedToTheMainThread*
  # key events read on the main thread, releases followed on the service's
  X11Hotkey.*
  # the runtime's task commands
  Dispatcher.Tasks*
  Dispatcher.BlockingJob*
  Dispatcher.ABodyThatThrows*
  Dispatcher.ACallDropped*
  AlertSetShortcut.*
  # the recorder and the model download: their suites go here once they exist
)
list(JOIN zelk_thread_suites ":" ZELK_THREAD_SUITES)
