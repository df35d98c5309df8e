# folianta_kill_bench: 300 kill trials (move, delete, append, save, re-save, text store killed at
# random moments)
# with folianta_kill_trial as the child that is killed.
add_executable(folianta_kill_trial ${CMAKE_SOURCE_DIR}/tests/support/KillTrialChild.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/KillTrials.cpp ${CMAKE_SOURCE_DIR}/tests/support/KillTrials.h)
target_link_libraries(folianta_kill_trial PRIVATE folianta_booktext)
add_executable(folianta_kill_bench ${CMAKE_CURRENT_SOURCE_DIR}/KillBench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/KillTrials.cpp)
target_link_libraries(folianta_kill_bench PRIVATE folianta_benchbook folianta_booktext)
add_dependencies(folianta_kill_bench folianta_kill_trial)
target_compile_definitions(folianta_kill_bench PRIVATE KILL_TRIAL_CHILD="$<TARGET_FILE:folianta_kill_trial>")
