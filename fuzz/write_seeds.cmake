# Writes a fresh seed corpus: every valid fixture and every small refused
# file, each behind a byte that picks the reader's verbosity and flip.
file(REMOVE_RECURSE ${SEEDS})
file(MAKE_DIRECTORY ${SEEDS})
execute_process(COMMAND ${WRITER} ${SEEDS} --corpus RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "write_fixtures failed: ${result}")
endif()
